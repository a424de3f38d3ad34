/*
 * Builds the two lookup tables that cells refer to by position: the shared strings and the number
 * format of each cell style. Strings are read run by run: ReadStringsRun parses a run into a
 * StringsPiece of its own, touching no shared state, and the callback in sharedStrings appends
 * that piece to a single list charged to the budget. Styles take one forward pass over the whole
 * text in cellFormats.
 */
#include "XlsxSharedParts.h"

#include "MemoryBudget.h"
#include "PartWindows.h"
#include "SharedStrings.h"
#include "XlsxText.h"
#include "XmlScanner.h"

#include <QHash>
#include <QXmlStreamReader>

namespace excel {

namespace {

struct StringsPiece : RunRead {
    std::vector<qint64> places;
    std::unique_ptr<TextArena> texts = std::make_unique<TextArena>();
    // Stays -1 when the run holds no sst start tag or its uniqueCount is missing or not a number;
    // nothing is reserved then.
    qint64 expected = -1;   // the count the part names
};

StringsPiece ReadStringsRun(QByteArrayView run, bool last)
{
    StringsPiece p;
    XmlScanner xml = XmlScanner::Run(run.data(), run.size(), last);
    for (;;) {
        // Taken before each token, so that stopping rewinds to the start of the token that could
        // not be finished. An si cut off by the end of the run is thus left whole for a later
        // read, and p.stop is its offset in the run.
        const XmlScanner::Mark mark = xml.mark();
        const XmlScanner::Token token = xml.next();
        bool stop = token == XmlScanner::End || token == XmlScanner::More || token == XmlScanner::Error;
        p.broken = token == XmlScanner::Error;
        if (!stop && token == XmlScanner::Start) {
            if (xml.name() == "sst") {
                bool ok = false;
                const qint64 count = xml.attribute("uniqueCount").toLongLong(&ok);
                if (ok)
                    p.expected = count;
            } else if (xml.name() == "si") {
                const qint64 at = p.texts->size();
                const QString text = RichText(xml);
                if (xml.cut()) {
                    p.texts->truncate(at);
                    stop = true;
                } else {
                    p.places.push_back(p.texts->addText(text.toUtf8()));
                }
            }
        }
        if (stop) {
            xml.reset(mark);
            p.stop = mark.p - run.data();
            p.depth = mark.depth;
            p.lowest = xml.lowestDepth();
            p.seen = xml.seen();
            return p;
        }
    }
}

QString Attribute(const QXmlStreamReader &xml, QLatin1StringView name) { return xml.attributes().value(name).toString(); }

} // namespace

XlsxSharedParts::Read XlsxSharedParts::sharedStrings(PartStream &part, MemoryBudget *budget, std::shared_ptr<SharedStrings> *strings)
{
    auto list = std::make_shared<SharedStrings>(budget);
    bool outOfMemory = false, complete = false;
    // The reservation is capped at 1 << 20 entries: a named count of 5000000 reserves 1048576, and
    // add has to make room for the rest.
    const PartWindows::Outcome outcome = PartWindows::read<StringsPiece>(
        part, "si", budget, ReadStringsRun,
        [&](StringsPiece &p) {
            // A <si> takes nine bytes at least: a count past what the part can hold is a lie.
            if (p.expected > 0 && list->size() == 0 && !list->reserve(qsizetype(std::min<qint64>(p.expected, 1 << 20))))
                return !(outOfMemory = true);
            // Empty strings are added too, since skipping one would shift the index of every
            // string after it.
            for (qint64 at : p.places)
                if (!list->add(p.texts->bytes(at)))
                    return !(outOfMemory = true);
            return true;
        },
        &complete);
    // Tested first because the callback also returns false when memory runs out, whatever outcome
    // that gives.
    if (outOfMemory || outcome == PartWindows::Outcome::OutOfMemory)
        return Read::OutOfMemory;
    if (outcome == PartWindows::Outcome::Failed)
        return Read::StreamFailed;
    if (outcome != PartWindows::Outcome::Read || !complete)
        return Read::Broken;
    *strings = std::move(list);
    return Read::Ok;
}

// The result is indexed by the position of xf within cellXfs. Custom formats are looked up as each
// xf is met, so numFmt elements must come earlier in the text. Malformed XML ends the loop, and
// the formats gathered so far are returned.
std::vector<NumberFormat> XlsxSharedParts::cellFormats(const QByteArray &text)
{
    QHash<int, NumberFormat> custom;
    std::vector<NumberFormat> kinds;
    QXmlStreamReader xml(text);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                custom.insert(Attribute(xml, QLatin1String("numFmtId")).toInt(),
                              FormatCodeFormat(Attribute(xml, QLatin1String("formatCode"))));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                // Other style lists, such as cellStyleXfs, hold xf elements too; counting those
                // would shift the indexes.
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = Attribute(xml, QLatin1String("numFmtId")).toInt();
                // The workbook's own format wins over a built-in one with the same id. A missing
                // numFmtId reads as 0.
                kinds.push_back(custom.contains(id) ? custom.value(id) : BuiltInFormat(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return kinds;
}

} // namespace excel
