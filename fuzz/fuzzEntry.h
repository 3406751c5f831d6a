#pragma once
// Entry points that feed one input to the program's own input code: the graph
// readers and the command-line scan. The libFuzzer targets and the
// corpus replay test call the same functions, so a fault found by fuzzing and
// fixed stays fixed.
//
// An input that makes the code under test end the run in an orderly way
// (runEnd with a status the program documents for that input) is a normal
// outcome, caught here. So is an allocation the memory guard refuses
// (std::bad_alloc, which the program reports). Anything else (another exit
// status, another exception, a broken result) aborts.

#include <cstddef>
#include <cstdint>

/// Caps the memory the code under test may ask for, through the memory
/// guard's limit (orders up to 256), so that huge declared orders are
/// refused instead of exhausting the fuzzer. Call once before any input.
void fuzzSetup();
/// While true, the program's output is shown instead of discarded.
extern bool fuzzShowOutput;

/// The input as a DIMACS file, read by read_graphDimacs.
void fuzzDimacs(const uint8_t* data, size_t size);
/// The input as a binary pair database file, read by read_graph.
void fuzzBinary(const uint8_t* data, size_t size);
/// The input as a lower-triangle matrix file, read by
/// read_graphMatrixAllowingSpaces.
void fuzzMatrix(const uint8_t* data, size_t size);
/// The input as a graph6/sparse6 file, read by read_graph6: its first and
/// its second graph. That reader never ends the run; it describes a fault.
void fuzzGraph6(const uint8_t* data, size_t size);
/// The input as a --colours file for a graph of data[0] mod 64 vertices
/// (the rest of the input), read by readColoursFile.
void fuzzColours(const uint8_t* data, size_t size);
/// The input as a command line, one argument per line (after the program
/// name), scanned by scanCommandLine.
void fuzzCommandLine(const uint8_t* data, size_t size);
