#include "sharemem/KqShareMem.h"

#include <algorithm>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace {

// Size of a flag segment after a write; all of its bytes hold the same value.
constexpr bip::offset_t kSegmentSize = 4;

bool IsMissing(const char *name)
{
    return name == nullptr || name[0] == '\0';
}

// The facility names objects without '/': "/x" would otherwise reach the object "x".
bool IsBadName(const char *name)
{
    return std::strchr(name, '/') != nullptr;
}

// The object's bytes go through its descriptor (pread, pwrite), never through a mapping: another
// program may shrink the object at any moment, and touching a mapped page beyond the new end
// kills the process (SIGBUS), while a read of the descriptor just ends early.
int Descriptor(const bip::shared_memory_object &segment)
{
    return static_cast<int>(segment.get_mapping_handle().handle);
}

} // namespace

extern "C" int32_t KQ_ShareMemWrite(const char *name, int32_t value)
{
    if (IsMissing(name) || IsBadName(name))
        return -1;
    try {
        bip::shared_memory_object segment(bip::open_or_create, name, bip::read_write);
        segment.truncate(kSegmentSize);
        unsigned char bytes[kSegmentSize];
        std::memset(bytes, value & 0xFF, sizeof bytes);
        ssize_t done;
        do
            done = ::pwrite(Descriptor(segment), bytes, sizeof bytes, 0);
        while (done < 0 && errno == EINTR);
        return done == static_cast<ssize_t>(sizeof bytes) ? 0 : -1;
    } catch (...) {
        // Nothing may leave a C entry point; the caller only learns "failed".
        return -1;
    }
}

extern "C" int32_t KQ_ShareMemRead(const char *name, int32_t *flag)
{
    if (flag == nullptr)
        return -1;
    *flag = 1;
    if (IsMissing(name))
        return -1;
    if (IsBadName(name)) {
        *flag = 0; // no object has such a name
        return 0;
    }
    try {
        bip::shared_memory_object segment(bip::open_only, name, bip::read_only);
        const int fd = Descriptor(segment);
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
            *flag = 0;
            return 0;
        }
        // Up to the size seen at the start; a concurrent resize ends the read early (then the
        // bytes read so far decide) or is not seen at all.
        const off_t size = info.st_size;
        unsigned char buffer[4096];
        off_t at = 0;
        off_t seen = 0;
        while (at < size) {
            const size_t want = static_cast<size_t>(std::min<off_t>(size - at, sizeof buffer));
            const ssize_t got = ::pread(fd, buffer, want, at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i)
                if (buffer[i] != 1) {
                    *flag = 0;
                    return 0;
                }
            at += got;
            seen += got;
        }
        if (seen == 0)
            *flag = 0;
    } catch (...) {
        // Missing, unreadable or empty segments all read as "not set".
        *flag = 0;
    }
    return 0;
}

extern "C" int32_t KQ_ShareMemDele(const char *name)
{
    if (IsMissing(name) || IsBadName(name))
        return -1;
    try {
        return bip::shared_memory_object::remove(name) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
