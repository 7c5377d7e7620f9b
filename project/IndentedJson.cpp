#include "project/IndentedJson.h"

#include <QCborValue>
#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace {

char hexDigit(uint v)
{
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

void appendIndent(QByteArray &out, int indent)
{
    out.append(4 * qsizetype(indent), ' ');
}

// Qt's escaping: quote, backslash and control characters escaped, the rest as UTF-8, and
// unpaired surrogates as \u escapes.
void appendEscaped(QByteArray &out, const QString &text)
{
    out.append('"');
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = src + text.size();
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u < 0x20 || u == 0x22 || u == 0x5c) {
                out.append('\\');
                switch (u) {
                case 0x22: out.append('"'); break;
                case 0x5c: out.append('\\'); break;
                case 0x8: out.append('b'); break;
                case 0xc: out.append('f'); break;
                case 0xa: out.append('n'); break;
                case 0xd: out.append('r'); break;
                case 0x9: out.append('t'); break;
                default:
                    out.append("u00");
                    out.append(hexDigit(u >> 4));
                    out.append(hexDigit(u & 0xf));
                }
            } else {
                out.append(char(u));
            }
        } else if (u < 0x800) {
            out.append(char(0xc0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            out.append(char(0xf0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3f)));
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        } else if (QChar::isSurrogate(u)) {
            out.append("\\u");
            out.append(hexDigit((u >> 12) & 0xf));
            out.append(hexDigit((u >> 8) & 0xf));
            out.append(hexDigit((u >> 4) & 0xf));
            out.append(hexDigit(u & 0xf));
        } else {
            out.append(char(0xe0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3f)));
            out.append(char(0x80 | (u & 0x3f)));
        }
    }
    out.append('"');
}

void appendNumber(QByteArray &out, const QJsonValue &value)
{
    // Integers and doubles print differently (1000000 against 1e+06).
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (number.isInteger()) {
        out.append(QByteArray::number(number.toInteger()));
        return;
    }
    const double d = value.toDouble();
    if (std::isfinite(d))
        out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    else
        out.append("null");
}

} // namespace

void appendIndentedJson(QByteArray &out, const QJsonValue &value, int indent)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double:
        appendNumber(out, value);
        return;
    case QJsonValue::String:
        appendEscaped(out, value.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        out.append("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            appendIndent(out, indent + 1);
            appendIndentedJson(out, array.at(i), indent + 1);
            out.append(i + 1 < array.size() ? ",\n" : "\n");
        }
        appendIndent(out, indent);
        out.append(']');
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        out.append("{\n");
        qsizetype left = object.size();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            appendIndent(out, indent + 1);
            appendEscaped(out, it.key());
            out.append(": ");
            appendIndentedJson(out, it.value(), indent + 1);
            out.append(--left > 0 ? ",\n" : "\n");
        }
        appendIndent(out, indent);
        out.append('}');
        return;
    }
    default:
        out.append("null");
        return;
    }
}

QByteArray indentedJsonDocument(const QJsonObject &root, const QString &spliceKey,
                                const QList<QByteArray> &spliceElements)
{
    qsizetype size = 64;
    for (const QByteArray &element : spliceElements)
        size += element.size() + 16;
    QByteArray out;
    out.reserve(size);
    out.append("{\n");
    qsizetype left = root.size();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        appendIndent(out, 1);
        appendEscaped(out, it.key());
        out.append(": ");
        if (!spliceKey.isEmpty() && it.key() == spliceKey) {
            out.append("[\n");
            for (qsizetype i = 0; i < spliceElements.size(); ++i) {
                appendIndent(out, 2);
                out.append(spliceElements.at(i));
                out.append(i + 1 < spliceElements.size() ? ",\n" : "\n");
            }
            appendIndent(out, 1);
            out.append(']');
        } else {
            appendIndentedJson(out, it.value(), 1);
        }
        out.append(--left > 0 ? ",\n" : "\n");
    }
    out.append("}\n");
    return out;
}
