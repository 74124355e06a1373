#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two byte layouts of the advertising tool that are not frames: the 128-byte header in
// front of a file on the file connection (port 12021), and the picture message on the command
// connection (head, the picture's bytes, tail). Only the parts around the file's content are
// built here, so that callers can stream the content itself from disk.
//
// Pure functions; any thread. A value the layout cannot carry raises TProtocolError before
// anything is built (the caller then uses no sequence number).
class TAdvMessages final
{
public:
    static constexpr std::size_t UploadHeaderSize = 128;
    // The longest file name (GBK bytes) that leaves the size and digest whole in the header.
    static constexpr std::size_t MaxUploadNameBytes = 82;
    // Sizes are carried in four bytes.
    static constexpr std::uint64_t MaxFileSize = 0xFFFFFFFFull;
    static constexpr std::size_t PictureHeadSize = 10;
    static constexpr std::size_t PictureTailSize = 3;

    // File types of the upload header: the filters of the tool's open dialog, from 1.
    enum TFileType : std::uint8_t { Pictures = 1, Videos = 2, Texts = 3, AllFiles = 4 };

    // AA 55, sequence, 04, D9, 00 76, type, 00, name length, name (GBK), size (big-endian),
    // MD5 as 32 lower-case hex characters, zeros up to 128 bytes. `fileName` is the UTF-8 name
    // without its folder; `md5Hex` the digest in hex (either case; written lower-case).
    // Refused: a name that is empty, has characters GBK lacks or over 82 GBK bytes; a size of
    // 4 GiB or more; a digest that is not 32 hex digits.
    static std::array<std::uint8_t, UploadHeaderSize>
    UploadHeader(std::uint8_t sequence, std::uint8_t fileType, std::string_view fileName,
                 std::uint64_t fileSize, std::string_view md5Hex);

    // 02 when the path, upper-cased, contains ".PNG" anywhere, else 01.
    static std::uint8_t PictureType(std::string_view path);
    // AA 55, sequence, 80, DA, picture type, size (big-endian). Refused: 4 GiB or more.
    static std::array<std::uint8_t, PictureHeadSize>
    PictureHead(std::uint8_t sequence, std::uint8_t pictureType, std::uint64_t fileSize);
    // 00 00 AF, after the picture's bytes.
    static std::array<std::uint8_t, PictureTailSize> PictureTail() { return {0x00, 0x00, 0xAF}; }

    // What a board reads back from these layouts.
    struct TUploadFields
    {
        std::uint8_t sequence = 0;
        std::uint8_t fileType = 0;
        std::string nameGbk;
        std::uint32_t fileSize = 0;
        std::string md5Hex;      // the 32 characters as they stand
        bool paddingZero = true; // every byte after the digest is 00
    };
    struct TPictureFields
    {
        std::uint8_t sequence = 0;
        std::uint8_t pictureType = 0;
        std::uint32_t fileSize = 0;
    };
    // The fields of a 128-byte upload header; nothing when its fixed bytes (AA 55, 04 D9 00 76
    // after the sequence) are not there or its name length is over 82.
    static std::optional<TUploadFields> ReadUploadHeader(const std::uint8_t *header);
    // True when the five bytes from a frame head on start a picture message (80 DA).
    static bool IsPictureHead(const std::uint8_t *head)
    {
        return head[3] == 0x80 && head[4] == 0xDA;
    }
    // The fields of a picture message's 10-byte head.
    static TPictureFields ReadPictureHead(const std::uint8_t *head);
    // True for the three bytes 00 00 AF.
    static bool IsPictureTail(const std::uint8_t *tail)
    {
        return tail[0] == 0x00 && tail[1] == 0x00 && tail[2] == 0xAF;
    }

    // The last component of a path as the tool names files (after the last "/" or "\").
    static std::string BaseName(std::string_view path);
};

// Watches what arrives on the command connection for the board's reply to the volume command
// (control 00, D2, length 0001, payload 02), however the stream was cut into reads: the marker
// counts only at whole bytes, and a marker split across two reads is still found. Each marker
// is reported once.
class TAdvReplyWatch final
{
public:
    // Feeds the bytes of one read; true when a volume reply ended in them.
    bool Feed(const std::uint8_t *data, std::size_t count);
    bool Feed(const std::vector<std::uint8_t> &bytes) { return Feed(bytes.data(), bytes.size()); }

private:
    std::vector<std::uint8_t> m_carry; // the last bytes of the previous read (fewer than 5)
};
