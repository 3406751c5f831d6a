#pragma once
// Files read in large blocks and parsed by hand, and the messages of a
// reader kept for later. Each reader writes its messages to a stream of the
// caller's choice, so that the two files of a pair can be read at the same
// time and their messages still printed in the files' order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

/// Bytes the readers ask of a file at a time (1 MiB unless set); 0 restores
/// that. Lines and numbers may span blocks: a tiny block reads the same.
void setReadBlockSize(size_t bytes);

/// Messages kept to be printed later, with the point of their last flush, so
/// that printing them leaves the output stream as writing them directly
/// would have.
class messageLog : public std::streambuf {
public:
    /// Writes the messages to out, flushed where they were.
    void replay(std::ostream& out) const;
    void clear() {
        text_.clear();
        flushed_ = 0;
    }
    bool empty() const { return text_.empty(); }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::string text_;
    size_t flushed_ = 0;
};

/// An open file read in blocks. As text, it gives runs of whole lines; as
/// bytes, one byte at a time. A regular file (or an in-memory stream) is read
/// through a block of fixed size and can be read again from where it stood
/// at the start; any other stream (a pipe, a terminal) that may be read
/// again is kept whole in memory as it is read.
class fileBlocks {
public:
    /// again: the file may be read again (rewind); only then is a stream
    /// that cannot seek kept in memory.
    explicit fileBlocks(FILE* f, bool again = false);
    ~fileBlocks();
    fileBlocks(const fileBlocks&) = delete;
    fileBlocks& operator=(const fileBlocks&) = delete;

    /// Skips the UTF-8 byte-order mark when the text starts with it.
    void skipByteOrderMark();
    /// The next run of whole lines, [begin, end): every line in it ends
    /// with its line end (LF, CR LF or a lone CR; the last line of a file
    /// without one is given a LF), and a CR LF is never split. False after
    /// the last.
    bool nextLines(const char*& begin, const char*& end);
    /// Starts again from where the stream stood when this object was made.
    void rewind();

    /// The next byte, or EOF.
    int get() { return start_ != size_ ? static_cast<unsigned char>(buf_[start_++]) : refill(); }
    /// Puts back the byte the last get() returned.
    void unget() { start_--; }
    /// True once a read has met the end of the file.
    bool endSeen() const { return endSeen_; }
    /// The bytes at hand, [begin, end), possibly none; consume(p) takes
    /// them up to p.
    const char* begin() const { return buf_ + start_; }
    const char* end() const { return buf_ + size_; }
    void consume(const char* p) { start_ = static_cast<size_t>(p - buf_); }
    /// Reads more bytes after those at hand; false at the end of the file.
    bool more();

private:
    int refill();
    void mapFile();

    FILE* f_;
    // A large regular file read again is mapped instead: its lines up to
    // near its end are given in place, without a copy, a window at a time;
    // the rest is read into the block.
    bool nextMappedLines(const char*& begin, const char*& end);
    const char* map_ = nullptr;
    size_t mapSize_ = 0;
    size_t mapPos_ = 0;  ///< next byte of the mapping to give
    size_t mapSafe_ = 0; ///< end of the lines given in place
    size_t mapHeld_ = 0; ///< start of the pages of the mapping still held
    bool inMap_ = false;
    long origin_ = -1; ///< where the stream stood, when it can be read again
    bool keep_;        ///< the whole stream is kept in memory
    char* buf_ = nullptr;
    size_t capacity_ = 0;
    size_t start_ = 0; ///< first byte not yet taken
    size_t size_ = 0;  ///< end of the bytes read
    size_t clean_ = 0; ///< [start_, clean_) holds no line end
    bool eof_ = false; ///< the file has no more bytes
    bool endSeen_ = false;
};
