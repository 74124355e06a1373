/*
 * Receives files over a connection: a header of fixed size, then as many bytes as it announces,
 * then the next header. ConsumeFile drives this, calling StartUpload when the header is whole and
 * EndUpload when the last byte is in; whether c.upload is set tells the two phases apart. The
 * bytes are hashed as they pass and go to a part file, which is renamed to its final name at the
 * end. A refused upload is still read through, because the next header starts right behind it. The
 * MD5 comparison is reported but does not decide whether the file is stored.
 */
#include "sim/TSimAdBoard.h"

#include "protocol/TAdvMessages.h"
#include "protocol/TGbk.h"
#include "protocol/THexText.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file port of an advertising board: the upload header, the file's bytes into the store
// under a cleaned name, and the check of its MD5.

namespace {

constexpr size_t kHeaderSize = TAdvMessages::UploadHeaderSize;

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Why a name from an upload header cannot name a file of the store; empty when it can.
std::string RefusedName(const std::vector<uint8_t> &raw, const std::string &utf8)
{
    if (raw.empty())
        return "empty name";
    // Paths are handed to the system through c_str(), where a NUL would end them early and give a
    // file other than the one reported.
    for (uint8_t b : raw) {
        if (b == 0)
            return "NUL in the name";
    }
    if (utf8.find('/') != std::string::npos || utf8.find('\\') != std::string::npos)
        return "folder in the name";
    // Two dots are refused anywhere, so a harmless "a..b" is turned away too.
    if (utf8.find("..") != std::string::npos)
        return "\"..\" in the name";
    // EF BF BD is U+FFFD in UTF-8, the replacement character put in for bytes that could not be
    // converted.
    if (utf8.find("\xEF\xBF\xBD") != std::string::npos)
        return "bytes that are not GBK in the name";
    return {};
}

} // namespace

bool TSimAdBoard::ConsumeFile(TConnection &c, const uint8_t *data, size_t count,
                              std::vector<std::string> *lines)
{
    bool changed = false;
    while (count > 0 && !c.closed) {
        if (!c.upload) {
            // The buffer is emptied as soon as it holds a whole header, so the subtraction cannot
            // go below zero.
            const size_t take = std::min(count, kHeaderSize - c.buffer.size());
            c.buffer.insert(c.buffer.end(), data, data + take);
            data += take;
            count -= take;
            if (c.buffer.size() < kHeaderSize)
                break;
            StartUpload(c, lines);
            changed = true;
            // StartUpload may have closed the connection or already finished an empty file, so
            // both conditions are tested afresh.
            continue;
        }
        TUpload &u = *c.upload;
        // Stops at the end of the file: with 10 bytes still due and 30 given, 10 are taken and the
        // other 20 begin the next header.
        size_t take = static_cast<size_t>(std::min<uint64_t>(u.size - u.received, count));
        bool cut = false;
        // With cutFile at 1000, 900 bytes received and 300 at hand, 100 are still taken and then
        // the connection is closed. If received is already past the limit, take becomes 0 and the
        // cut comes at once.
        if (m_faults.cutFile > 0 && u.received + take >= static_cast<uint64_t>(m_faults.cutFile)) {
            take = static_cast<size_t>(static_cast<uint64_t>(m_faults.cutFile) - std::min<uint64_t>(u.received, m_faults.cutFile));
            cut = true;
        }
        u.hash->addData(QByteArrayView(reinterpret_cast<const char *>(data),
                                       static_cast<qsizetype>(take)));
        if (u.fd >= 0 && take > 0 && ::write(u.fd, data, take) != static_cast<ssize_t>(take)) {
            // The message is built before the file is closed, since close may change errno.
            lines->push_back("adboard " + m_config.address + " cannot write " + u.part + ": " +
                             std::strerror(errno));
            ::close(u.fd);
            u.fd = -1;
            u.refused = "store write failed";
        }
        u.received += take;
        data += take;
        count -= take;
        if (cut) {
            // Clearing the fault first makes it strike one upload; later ones run through.
            m_faults.cutFile = 0;
            Close(c, "cut in the middle of the file", lines);
            return true;
        }
        if (u.received == u.size) {
            EndUpload(c, true, lines);
            changed = true;
        }
    }
    return changed;
}

// Expects a whole header in c.buffer. The clear after the move puts the vector in a known empty
// state, ready for the next header.
void TSimAdBoard::StartUpload(TConnection &c, std::vector<std::string> *lines)
{
    const std::vector<uint8_t> h = std::move(c.buffer);
    c.buffer.clear();
    const std::optional<TAdvMessages::TUploadFields> header =
        TAdvMessages::ReadUploadHeader(h.data());
    if (!header) {
        const std::string hex = TFrameCodec::BytesToHex(h.data(), 16);
        lines->push_back(Prefix(c) + hex + "... bad upload header");
        Event({{QStringLiteral("kind"), QStringLiteral("bad-header")},
               {QStringLiteral("hex"), Q(TFrameCodec::BytesToHex(h))}});
        // The rest of the stream has no known length: nothing after it can be read.
        Close(c, "bad upload header", lines);
        return;
    }
    TUpload u;
    u.serial = m_nextSerial;
    u.sequence = header->sequence;
    u.type = header->fileType;
    const std::vector<uint8_t> raw(header->nameGbk.begin(), header->nameGbk.end());
    u.name = TGbk::GbkToUtf8Lossy(raw);
    u.size = header->fileSize;
    u.md5Header = header->md5Hex;
    u.refused = RefusedName(raw, u.name);
    // The first reason found is kept, so a bad name hides a padding error.
    if (u.refused.empty() && !header->paddingZero)
        u.refused = "header padding is not zero";
    u.hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    if (u.refused.empty()) {
        // The part file lies in the same folder as the final one, so the rename stays within one
        // file system and the finished file appears in one step.
        u.part = m_store + "/.part-" + std::to_string(u.serial);
        u.fd = ::open(u.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (u.fd < 0)
            u.refused = std::string("cannot store: ") + std::strerror(errno);
    }
    lines->push_back(Prefix(c) + "upload " + u.name + " " + std::to_string(u.size) +
                     " bytes type " + THexText::Byte(u.type) +
                     (u.refused.empty() ? std::string() : " refused: " + u.refused));
    Event({{QStringLiteral("kind"), QStringLiteral("upload-start")},
           {QStringLiteral("name"), Q(u.name)},
           {QStringLiteral("size"), static_cast<qint64>(u.size)},
           {QStringLiteral("type"), Q(THexText::Byte(u.type))},
           {QStringLiteral("sequence"), int(u.sequence)}});
    c.upload = std::move(u);
    // ConsumeFile tests for the end after taking bytes, so an empty file has to be finished here
    // or it would stay open until more data came.
    if (c.upload->size == 0)
        EndUpload(c, true, lines);
}

// Needs c.upload to be set. With complete false the MD5 stays empty, nothing matches and the part
// file is removed.
void TSimAdBoard::EndUpload(TConnection &c, bool complete, std::vector<std::string> *lines)
{
    TUpload &u = *c.upload;
    const std::string md5 = complete ? u.hash->result().toHex().toStdString() : std::string();
    std::string lower = u.md5Header;
    // toHex gives lower-case digits, so the header's MD5 is lowered for the comparison; the record
    // keeps it as it was sent.
    for (char &ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool match = complete && md5 == lower;
    std::string stored;
    if (u.fd >= 0) {
        ::close(u.fd);
        u.fd = -1;
        if (complete && u.refused.empty()) {
            stored = m_store + "/" + u.name;
            // A file of the same name already in the store is replaced by the rename.
            if (std::rename(u.part.c_str(), stored.c_str()) != 0) {
                u.refused = std::string("cannot store: ") + std::strerror(errno);
                stored.clear();
            }
        }
        if (stored.empty())
            std::remove(u.part.c_str());
    }
    // Counts refused and incomplete uploads too, so it can be higher than the number of stored
    // files.
    ++m_count.uploads;
    if (match)
        ++m_count.uploadsMatched;
    QJsonObject record{{QStringLiteral("serial"), u.serial},
                       {QStringLiteral("name"), Q(u.name)},
                       {QStringLiteral("type"), Q(THexText::Byte(u.type))},
                       {QStringLiteral("sequence"), int(u.sequence)},
                       {QStringLiteral("size"), static_cast<qint64>(u.size)},
                       {QStringLiteral("received"), static_cast<qint64>(u.received)},
                       {QStringLiteral("complete"), complete},
                       {QStringLiteral("md5"), Q(md5)},
                       {QStringLiteral("md5Header"), Q(u.md5Header)},
                       {QStringLiteral("match"), match},
                       {QStringLiteral("stored"), stored.empty() ? QJsonValue() : Q(stored)},
                       {QStringLiteral("refused"), u.refused.empty() ? QJsonValue() : Q(u.refused)}};
    lines->push_back(Prefix(c) + "upload " + u.name + " " + std::to_string(u.received) + " of " +
                     std::to_string(u.size) + " bytes" +
                     (complete ? (match ? " md5 match" : " md5 MISMATCH " + md5) : " incomplete") +
                     (stored.empty() ? std::string(" not stored") : " stored " + stored));
    m_uploads.append(record);
    while (m_uploads.size() > MaxKept)
        m_uploads.removeFirst();
    record.insert(QStringLiteral("kind"), QStringLiteral("upload"));
    Event(record);
    // u refers into c.upload, so nothing may use it after this.
    c.upload.reset();
}
