#pragma once

#include "sdk/kqlpr/KqLPRSDK.h"

#include <QByteArray>
#include <QString>

// Plate texts between the camera library (GBK bytes, fixed fields) and the windows.
class TPlateText final
{
public:
    // The plate of a result record. A field none of whose first 15 bytes is 0 is enciphered:
    // it is deciphered with `userKey` (the camera's user password, GBK) and the record's field
    // replaced by the plain text; when that fails the plate is empty and the field stays as it
    // was. A field without a terminator is read to its 16 bytes.
    static QString Read(KqLPRPlateResult &record, const QByteArray &userKey);
    static bool Enciphered(const KqLPRPlateResult &record);

    // A GBK text field of `size` bytes, read to its first zero byte or its end.
    static QString Field(const char *field, size_t size);
    // Copies `text` as GBK into a zero-terminated field of `size` bytes; false (field untouched)
    // when it needs more than size - 1 bytes or holds characters GBK lacks.
    static bool ToField(const QString &text, char *field, size_t size);
    // GBK bytes of a text ('?' for characters GBK lacks).
    static QByteArray ToGbk(const QString &text);
    static int GbkLength(const QString &text);
};
