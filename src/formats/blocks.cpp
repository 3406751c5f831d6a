#include "blocks.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Messages kept for later

void messageLog::replay(std::ostream& out) const {
    out.write(text_.data(), static_cast<std::streamsize>(flushed_));
    if (flushed_ > 0)
        out.flush();
    out.write(text_.data() + flushed_, static_cast<std::streamsize>(text_.size() - flushed_));
}

int messageLog::overflow(int c) {
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    text_ += static_cast<char>(c);
    return c;
}

std::streamsize messageLog::xsputn(const char* s, std::streamsize n) {
    text_.append(s, static_cast<size_t>(n));
    return n;
}

int messageLog::sync() {
    flushed_ = text_.size();
    return 0;
}

// ---------------------------------------------------------------------------
// Files in blocks

namespace {

const size_t kDefaultBlock = size_t(1) << 20;
const size_t kSlack = 32;
/// Files from this size on are mapped when read twice.
const size_t kMapAtLeast = size_t(1) << 20;
size_t blockBytes = kDefaultBlock;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

inline bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

void setReadBlockSize(size_t bytes) {
    blockBytes = bytes > 0 ? bytes : kDefaultBlock;
}

fileBlocks::fileBlocks(FILE* f, bool again) : f_(f) {
    const int fd = fileno(f);
    struct stat st;
    // A stream without a descriptor lives in memory and can seek.
    const bool regular = fd < 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
    if (regular) {
        long pos = ftell(f);
        if (pos >= 0 && fseek(f, pos, SEEK_SET) == 0)
            origin_ = pos;
    }
    keep_ = again && origin_ < 0;
    if (again && origin_ >= 0 && fd >= 0)
        mapFile();
}

void fileBlocks::mapFile() {
    struct stat st;
    const int fd = fileno(f_);
    if (fstat(fd, &st) != 0 || st.st_size < origin_ + static_cast<long>(kMapAtLeast))
        return;
    const size_t size = static_cast<size_t>(st.st_size);
    // Not populated whole: the pages are brought in a window at a time and
    // let go behind it, so that reading a pair never holds both files in
    // memory beside the matrices.
    void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED)
        return;
    map_ = static_cast<const char*>(m);
    mapSize_ = size;
    // The lines given in place end at a line end at least kSlack bytes
    // before the end of the file, for the parsers' reads ahead; a CR LF
    // stays whole.
    size_t k = size - 2 * kSlack;
    while (k > static_cast<size_t>(origin_) && !isLineEnd(map_[k - 1]))
        k--;
    if (k > static_cast<size_t>(origin_) && map_[k - 1] == '\r' && map_[k] == '\n')
        k++;
    if (k <= static_cast<size_t>(origin_)) {
        munmap(m, size);
        map_ = nullptr;
        return;
    }
    mapSafe_ = k;
    mapPos_ = static_cast<size_t>(origin_);
    mapHeld_ = 0;
    inMap_ = true;
    fseek(f_, static_cast<long>(mapSafe_), SEEK_SET);
}

fileBlocks::~fileBlocks() {
    free(buf_);
    if (map_ != nullptr)
        munmap(const_cast<char*>(map_), mapSize_);
}

bool fileBlocks::more() {
    if (eof_)
        return false;
    const size_t block = blockBytes;
    if (!keep_ && start_ > 0) {
        memmove(buf_, buf_ + start_, size_ - start_);
        size_ -= start_;
        clean_ = clean_ > start_ ? clean_ - start_ : 0;
        start_ = 0;
    }
    // Bytes beyond the data stay free: one for the line end of a last line
    // that has none, and room for the number scanner's reads of eight bytes.
    if (capacity_ - size_ < block + kSlack) {
        size_t want = std::max(capacity_ * 2, size_ + block + kSlack);
        char* grown = static_cast<char*>(realloc(buf_, want));
        if (grown == nullptr)
            throw std::bad_alloc();
        buf_ = grown;
        capacity_ = want;
    }
    size_t got = fread(buf_ + size_, 1, block, f_);
    size_ += got;
    memset(buf_ + size_, 0, kSlack);
    // fread returns less than asked only at the end of the file or on a
    // read error, which ends the file as well.
    if (got < block)
        eof_ = true;
    return got > 0;
}

int fileBlocks::refill() {
    while (start_ == size_)
        if (!more()) {
            endSeen_ = true;
            return EOF;
        }
    return static_cast<unsigned char>(buf_[start_++]);
}

void fileBlocks::skipByteOrderMark() {
    if (inMap_) {
        if (mapSafe_ - mapPos_ >= 3 && memcmp(map_ + mapPos_, kByteOrderMark, 3) == 0)
            mapPos_ += 3;
        return;
    }
    while (size_ - start_ < 3 && more()) {
    }
    if (size_ - start_ >= 3 && memcmp(buf_ + start_, kByteOrderMark, 3) == 0)
        start_ += 3;
}

namespace {
/// Bytes of a mapped file given at a time: large enough that the calls cost
/// nothing, small enough that the pages held stay a few megabytes.
const size_t kMapWindow = size_t(8) << 20;
const size_t kPage = 4096;
} // namespace

// Gives the next window of the mapping, ending at a line end (a CR LF kept
// whole), after letting go of the pages of the windows given before: the
// caller is done with them. The window's pages are asked for at once, which
// costs one call instead of a fault per page.
bool fileBlocks::nextMappedLines(const char*& begin, const char*& end) {
    const size_t done = mapPos_ / kPage * kPage;
    if (done > mapHeld_) {
        madvise(const_cast<char*>(map_) + mapHeld_, done - mapHeld_, MADV_DONTNEED);
        mapHeld_ = done;
    }
    if (mapPos_ >= mapSafe_) {
        inMap_ = false;
        madvise(const_cast<char*>(map_) + mapHeld_, mapSize_ - mapHeld_, MADV_DONTNEED);
        mapHeld_ = mapSize_;
        return false;
    }
    size_t k = std::min(mapSafe_, mapPos_ + kMapWindow);
    if (k < mapSafe_) {
        while (k > mapPos_ && !isLineEnd(map_[k - 1]))
            k--;
        if (k > mapPos_ && map_[k - 1] == '\r' && map_[k] == '\n')
            k++;
        if (k == mapPos_) // a line longer than the window
            k = mapSafe_;
    }
    const size_t from = mapPos_ / kPage * kPage;
    // Reaches a little past the window: the parsers read ahead of a line.
    const size_t to = std::min(mapSize_, k + kSlack);
#ifdef MADV_POPULATE_READ
    if (madvise(const_cast<char*>(map_) + from, to - from, MADV_POPULATE_READ) != 0)
#endif
        madvise(const_cast<char*>(map_) + from, to - from, MADV_WILLNEED);
    begin = map_ + mapPos_;
    end = map_ + k;
    mapPos_ = k;
    return true;
}

bool fileBlocks::nextLines(const char*& begin, const char*& end) {
    if (inMap_ && nextMappedLines(begin, end))
        return true;
    for (;;) {
        if (clean_ < start_)
            clean_ = start_;
        // A CR at the end of the bytes read may be the first half of a CR LF.
        size_t limit = size_;
        if (!eof_ && limit > clean_ && buf_[limit - 1] == '\r')
            limit--;
        size_t k = limit;
        while (k > clean_ && !isLineEnd(buf_[k - 1]))
            k--;
        if (k > clean_) {
            begin = buf_ + start_;
            end = buf_ + k;
            start_ = clean_ = k;
            return true;
        }
        clean_ = limit;
        if (eof_) {
            if (start_ == size_)
                return false;
            buf_[size_] = '\n';
            begin = buf_ + start_;
            end = buf_ + size_ + 1;
            start_ = clean_ = size_;
            return true;
        }
        more();
    }
}

void fileBlocks::rewind() {
    endSeen_ = false;
    start_ = clean_ = 0;
    if (keep_)
        return;
    inMap_ = map_ != nullptr;
    mapPos_ = static_cast<size_t>(origin_);
    mapHeld_ = 0;
    fseek(f_, inMap_ ? static_cast<long>(mapSafe_) : origin_, SEEK_SET);
    clearerr(f_);
    size_ = 0;
    eof_ = false;
}
