#include "sharemem/KqShareMem.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cstring>

namespace bip = boost::interprocess;

namespace {

// Size of a flag segment after a write; all of its bytes hold the same value.
constexpr bip::offset_t kSegmentSize = 4;

bool IsMissing(const char *name)
{
    return name == nullptr || name[0] == '\0';
}

} // namespace

extern "C" int32_t KQ_ShareMemWrite(const char *name, int32_t value)
{
    if (IsMissing(name))
        return -1;
    try {
        bip::shared_memory_object segment(bip::open_or_create, name, bip::read_write);
        segment.truncate(kSegmentSize);
        bip::mapped_region region(segment, bip::read_write);
        std::memset(region.get_address(), value & 0xFF, region.get_size());
        return 0;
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
    try {
        bip::shared_memory_object segment(bip::open_only, name, bip::read_only);
        bip::mapped_region region(segment, bip::read_only);
        const auto *bytes = static_cast<const unsigned char *>(region.get_address());
        const std::size_t size = region.get_size();
        if (size == 0)
            *flag = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] != 1) {
                *flag = 0;
                break;
            }
        }
    } catch (...) {
        // Missing, unreadable or empty segments all read as "not set".
        *flag = 0;
    }
    return 0;
}

extern "C" int32_t KQ_ShareMemDele(const char *name)
{
    if (IsMissing(name))
        return -1;
    try {
        return bip::shared_memory_object::remove(name) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
