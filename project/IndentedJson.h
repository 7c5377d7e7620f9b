#pragma once
// JSON text byte for byte as QJsonDocument::toJson(QJsonDocument::Indented) writes it, for a
// value at any depth of a document, so that the parts of a large document can be written on
// several threads and joined.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// `value` as it stands at `indent` levels (four spaces each) inside a document: the opening
// bracket and the rest of its first line are not indented, the lines inside it are.
void appendIndentedJson(QByteArray &out, const QJsonValue &value, int indent);

// A whole document with an object at its root, closed by a line break. The array under
// `spliceKey` is written from `spliceElements` instead, each an element's text as
// appendIndentedJson gives it at two levels (the root's arrays' elements).
QByteArray indentedJsonDocument(const QJsonObject &root, const QString &spliceKey = QString(),
                                const QList<QByteArray> &spliceElements = {});
