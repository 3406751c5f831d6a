#pragma once
// The lines of a text file one at a time, and the whole numbers and words in
// them, for the readers of line-based formats (edge lists, Matrix Market,
// METIS). A line is given without its line end (LF, CR LF or a lone CR).

#include <cstdio>
#include <string>

#include "blocks.h"

class textLines {
public:
    explicit textLines(FILE* f) : file_(f) { file_.skipByteOrderMark(); }

    /// The next line, [begin, end), valid until the next call; false after
    /// the last. number() is then its number, from 1.
    bool next(const char*& begin, const char*& end) {
        if (p_ == end_ && !file_.nextLines(p_, end_))
            return false;
        begin = p_;
        while (*p_ != '\n' && *p_ != '\r')
            p_++;
        end = p_;
        p_ += (*p_ == '\r' && p_ + 1 != end_ && p_[1] == '\n') ? 2 : 1;
        line_++;
        return true;
    }
    long number() const { return line_; }

private:
    fileBlocks file_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    long line_ = 0;
};

namespace textScan {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

/// Moves p past blanks; true when a word follows before e.
inline bool skipBlanks(const char*& p, const char* e) {
    while (p != e && isBlank(*p))
        p++;
    return p != e;
}

/// The next word of [p, e) (a run of bytes that are not blanks), p moved
/// past it; false when none is left.
inline bool word(const char*& p, const char* e, std::string& w) {
    if (!skipBlanks(p, e))
        return false;
    const char* s = p;
    while (p != e && !isBlank(*p))
        p++;
    w.assign(s, p);
    return true;
}

/// The next word of [p, e) as a whole number from 0 (decimal digits only),
/// p moved past it. False, with p on the word, when the word is not one or
/// is beyond 10^18; false, with p at e, when no word is left.
inline bool wholeNumber(const char*& p, const char* e, long long& v) {
    if (!skipBlanks(p, e))
        return false;
    const char* s = p;
    long long x = 0;
    while (s != e && *s >= '0' && *s <= '9') {
        if (x > 100000000000000000LL)
            return false;
        x = x * 10 + (*s - '0');
        s++;
    }
    if (s == p || (s != e && !isBlank(*s)))
        return false;
    p = s;
    v = x;
    return true;
}

/// The word at p, for a message: at most 40 bytes of it, quoted.
inline std::string shownWord(const char* p, const char* e) {
    const char* s = p;
    while (s != e && !isBlank(*s) && s - p < 40)
        s++;
    return "'" + std::string(p, s) + "'";
}

} // namespace textScan
