/*
 * Converts plates between the library's GBK fields and Qt strings, deciphering a record's plate
 * first when it is enciphered. The strict conversions report text GBK cannot hold, while ToGbk and
 * Field always give a result.
 */
#include "camdemo/TPlateText.h"

#include "camdemo/TKqApi.h"
#include "protocol/TGbk.h"

#include <cstring>

bool TPlateText::Enciphered(const KqLPRPlateResult &record)
{
    return std::memchr(record.plate, 0, 15) == nullptr;
}

QString TPlateText::Read(KqLPRPlateResult &record, const QByteArray &userKey)
{
    if (!Enciphered(record))
        return Field(record.plate, sizeof record.plate);
    // Deciphering goes into a separate buffer so that a failure leaves the record untouched. An
    // empty library slot returns -1 and takes the same failure path.
    unsigned char plain[sizeof record.plate] = {};
    const QByteArray key = userKey; // zero-terminated copy for the library
    if (KQ(KqLPRClient_AesCtrDecrypt)(reinterpret_cast<const unsigned char *>(record.plate),
                                      int32_t(sizeof record.plate), key.constData(), plain,
                                      int32_t(sizeof plain))
        != 0)
        return {};
    std::memcpy(record.plate, plain, sizeof plain);
    return Field(record.plate, sizeof record.plate);
}

QString TPlateText::Field(const char *field, size_t size)
{
    // The length is bounded by the field, as a full field has no zero byte.
    const size_t length = ::strnlen(field, size);
    return QString::fromStdString(TGbk::GbkToUtf8Lossy(std::string_view(field, length)));
}

bool TPlateText::ToField(const QString &text, char *field, size_t size)
{
    const std::optional<std::string> gbk = TGbk::Utf8ToGbk(text.toStdString());
    // The extra 1 is the terminator: a 32-byte field takes 31 bytes.
    if (!gbk || gbk->size() + 1 > size)
        return false;
    std::memset(field, 0, size);
    std::memcpy(field, gbk->data(), gbk->size());
    return true;
}

QByteArray TPlateText::ToGbk(const QString &text)
{
    return QByteArray::fromStdString(TGbk::Utf8ToGbkLossy(text.toStdString()));
}

int TPlateText::GbkLength(const QString &text)
{
    const std::optional<std::string> gbk = TGbk::Utf8ToGbk(text.toStdString());
    // Counts bytes, not characters: "京A12345" gives 2 + 6 = 8.
    return gbk ? int(gbk->size()) : -1;
}
