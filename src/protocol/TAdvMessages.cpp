/*
 * Writes and reads back the advertising tool's fixed byte layouts and spots a volume reply in a
 * raw byte stream. UploadHeader() and ReadUploadHeader() must agree on the same offsets, since
 * everything after the name shifts with its length; PictureHead() and ReadPictureHead() are the
 * matching pair for pictures. The builders check their input before writing a byte. Only
 * TAdvReplyWatch has state: the tail of the previous read, carried into the next Feed().
 */
#include "protocol/TAdvMessages.h"

#include "protocol/TGbk.h"
#include "protocol/TProtocolError.h"

#include <algorithm>
#include <cstring>

namespace {

void PutBigEndian32(std::uint8_t *at, std::uint64_t value)
{
    // The highest byte goes first: 70000 is 0x00011170 and becomes 00 01 11 70. Bits above 32
    // would be dropped unseen, which is why the callers run RequireSize() first.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}

void RequireSize(std::uint64_t size)
{
    if (size > TAdvMessages::MaxFileSize)
        throw TProtocolError("file of " + std::to_string(size) +
                             " bytes: the size field holds less than 4 GiB");
}

std::uint32_t BigEndian32(const std::uint8_t *at)
{
    // Widened before shifting, because a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) |
           (std::uint32_t(at[2]) << 8) | at[3];
}

// The same marker as TAdvCommands::VolumeReplyMarker, as bytes instead of hex text; the two must
// change together.
constexpr std::uint8_t kVolumeReply[] = {0x00, 0xD2, 0x00, 0x01, 0x02};

} // namespace

std::array<std::uint8_t, TAdvMessages::UploadHeaderSize>
TAdvMessages::UploadHeader(std::uint8_t sequence, std::uint8_t fileType, std::string_view fileName,
                           std::uint64_t fileSize, std::string_view md5Hex)
{
    const std::optional<std::string> name = TGbk::Utf8ToGbk(fileName);
    if (fileName.empty())
        throw TProtocolError("empty file name");
    if (!name)
        throw TProtocolError("file name \"" + std::string(fileName) +
                             "\" has characters without a GBK form");
    // 10 fixed bytes + 82 of name + 4 of size + 32 of digest = 128, so one more name byte would
    // push the digest past the array.
    if (name->size() > MaxUploadNameBytes)
        throw TProtocolError("file name \"" + std::string(fileName) + "\" is " +
                             std::to_string(name->size()) + " GBK bytes, more than " +
                             std::to_string(MaxUploadNameBytes));
    RequireSize(fileSize);
    const bool hex = md5Hex.size() == 32 &&
                     std::all_of(md5Hex.begin(), md5Hex.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                                (c >= 'A' && c <= 'F');
                     });
    if (!hex)
        throw TProtocolError("MD5 digest \"" + std::string(md5Hex) + "\" is not 32 hex digits");

    std::array<std::uint8_t, UploadHeaderSize> header{};
    header[0] = 0xAA;
    header[1] = 0x55;
    header[2] = sequence;
    header[3] = 0x04;
    header[4] = 0xD9;
    header[5] = 0x00;
    header[6] = 0x76;
    header[7] = fileType;
    header[8] = 0x00;
    header[9] = static_cast<std::uint8_t>(name->size());
    std::memcpy(header.data() + 10, name->data(), name->size());
    // With an 8-byte name the size lands at 18 to 21 and the digest at 22 to 53; the rest stays
    // zero from the initialisation above.
    std::uint8_t *at = header.data() + 10 + name->size();
    PutBigEndian32(at, fileSize);
    at += 4;
    for (char c : md5Hex)
        *at++ = static_cast<std::uint8_t>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return header;
}

std::uint8_t TAdvMessages::PictureType(std::string_view path)
{
    std::string upper(path);
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    // The match is not tied to the end: "a.png.jpg" gives 02.
    return upper.find(".PNG") != std::string::npos ? 0x02 : 0x01;
}

std::array<std::uint8_t, TAdvMessages::PictureHeadSize>
TAdvMessages::PictureHead(std::uint8_t sequence, std::uint8_t pictureType, std::uint64_t fileSize)
{
    RequireSize(fileSize);
    std::array<std::uint8_t, PictureHeadSize> head{0xAA, 0x55, sequence, 0x80, 0xDA, pictureType};
    PutBigEndian32(head.data() + 6, fileSize);
    return head;
}

std::optional<TAdvMessages::TUploadFields> TAdvMessages::ReadUploadHeader(const std::uint8_t *h)
{
    const std::size_t nameLength = h[9];
    // The length is bounded before it serves as an offset. At 82 the padding check below starts at
    // 46 + 82 = 128 and covers nothing, so paddingZero is true.
    if (!(h[0] == 0xAA && h[1] == 0x55 && h[3] == 0x04 && h[4] == 0xD9 && h[5] == 0x00 &&
          h[6] == 0x76) ||
        nameLength > MaxUploadNameBytes)
        return std::nullopt;
    TUploadFields f;
    f.sequence = h[2];
    f.fileType = h[7];
    f.nameGbk.assign(reinterpret_cast<const char *>(h + 10), nameLength);
    f.fileSize = BigEndian32(h + 10 + nameLength);
    f.md5Hex.assign(reinterpret_cast<const char *>(h + 14 + nameLength), 32);
    f.paddingZero = std::all_of(h + 46 + nameLength, h + UploadHeaderSize,
                                [](std::uint8_t b) { return b == 0; });
    return f;
}

TAdvMessages::TPictureFields TAdvMessages::ReadPictureHead(const std::uint8_t *head)
{
    return {head[2], head[5], BigEndian32(head + 6)};
}

std::string TAdvMessages::BaseName(std::string_view path)
{
    const std::size_t cut = path.find_last_of("/\\");
    // A path ending in a separator gives an empty name, which UploadHeader() refuses.
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool TAdvReplyWatch::Feed(const std::uint8_t *data, std::size_t count)
{
    constexpr std::size_t size = sizeof(kVolumeReply);
    // The carry is shorter than a marker, so a match must end in the new bytes. For example AA 00
    // D2 00 is carried whole, and 01 02 then completes the marker at offset 1.
    std::vector<std::uint8_t> window = std::move(m_carry);
    window.insert(window.end(), data, data + count);
    bool found = false;
    std::size_t from = 0;
    for (;;) {
        const auto it = std::search(window.begin() + static_cast<std::ptrdiff_t>(from),
                                    window.end(), std::begin(kVolumeReply),
                                    std::end(kVolumeReply));
        if (it == window.end())
            break;
        found = true;
        from = static_cast<std::size_t>(it - window.begin()) + size;
    }
    // Keep what could still be the start of a marker, but never bytes of one already reported.
    const std::size_t keepFrom = std::max(from, window.size() >= size - 1 ? window.size() - (size - 1) : 0);
    m_carry.assign(window.begin() + static_cast<std::ptrdiff_t>(std::min(keepFrom, window.size())),
                   window.end());
    return found;
}
