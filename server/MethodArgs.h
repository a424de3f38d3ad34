#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

// The inputs of a remote call, its body's "_parameters", as the methods read
// them (MethodParams.h): each a text, a number, a null or an array of texts.
//
// Read from the body's text straight into these (simdjson), rather than
// into a JSON document first and out of it again: every call of every client
// pays for its body's reading, and a bill's save sends some fifty texts. A
// body that reader does not take (anything it is stricter about than the
// JSON reader the server always used: a byte-order mark, a lone surrogate
// escape, a raw control character, a number beyond 64 bits, a large body)
// is read as before, by QJsonDocument, so every body means what it did.
class MethodArgs
{
public:
    enum class Kind { Null, Bool, Number, Text, Array, Object };
    struct Arg {
        Kind kind = Kind::Null;
        QString text;     // Text
        // Number: a whole one read as its double too, as a JSON document
        // reads it (an int read from it comes out the same either way).
        double number = 0;
        // Array: each element as a text (a number written out, anything
        // else empty), and what each one was.
        QStringList texts;
        std::vector<Kind> kinds;
    };

    MethodArgs() = default;
    // Inputs given as a JSON array (callers in this process).
    static MethodArgs of(const QJsonArray &params);

    enum class Refusal { None, NotAnObject, ParametersNotAnArray };
    // The inputs of a request's body, or why there are none. An empty body
    // has none and is no refusal.
    static MethodArgs read(std::string_view body, Refusal &refusal);
    // The same read by QJsonDocument alone (the tests compare the two).
    static MethodArgs readAsDocument(std::string_view body, Refusal &refusal);

    int size() const { return int(m_args.size()); }
    const Arg &at(int index) const { return m_args[size_t(index)]; }
    // Whether a text among the inputs (at any depth of arrays) names the
    // staff table.
    bool namesStaffTable() const;

    // A number given where a text is read, as the methods have always read it.
    static QString numberText(double d) { return QString::number(d, 'g', 15); }

    // The largest body read straight (a bill of eight lines sends about
    // 2 KiB). Each worker keeps the reader's room for the largest it read,
    // some 14 bytes a byte of body, for as long as it lives.
    static constexpr size_t fastestBodyBytes() { return 16 * 1024; }

private:
    std::vector<Arg> m_args;
    // A text inside an array inside an array names the staff table: the
    // methods read nothing that deep, so only this is kept of it.
    bool m_deepStaffName = false;
};
