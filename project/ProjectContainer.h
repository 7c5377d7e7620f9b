#pragma once

#include <QByteArray>
#include <QString>

// Largest JSON text a project file may unpack to, whatever its stored length word
// says; the word is only a hint for the first reservation.
inline constexpr qsizetype kMaxProjectJsonBytes = qsizetype(512) * 1024 * 1024;

// Packs project JSON text into the binary project file form: signature,
// version 1 and the zlib-compressed text.
QByteArray wrapProjectContainer(const QByteArray &json);

// Unpacks project file bytes. Bytes without the signature are plain JSON and
// are returned unchanged. On failure `error` (when given) receives the reason.
bool unwrapProjectContainer(const QByteArray &data, QByteArray *json, QString *error = nullptr);

// The first `limit` bytes (or fewer) of the text of a project file that begins with `head`,
// for a look at its first keys without reading the whole file: the head itself for plain
// JSON, empty for a container of another version.
QByteArray projectTextHead(const QByteArray &head, qsizetype limit);
