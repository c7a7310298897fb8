// SPDX-License-Identifier: GPL-3.0-or-later
#include "LimitedXmlReader.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tessaphone
{
namespace
{
// The largest character the framework's strings hold: its UTF-8 reader takes at most four
// bytes, the first giving four bits of its own.
constexpr std::uint32_t largestHeldCharacter = 0x3FFFFF;

// Characters XML does not allow that the framework's writer refers to by number, as it writes
// every character past ASCII: control characters, surrogates (a lone one is a legal file name
// on Windows, and the framework holds bytes ED A0 80 of a name on Linux so), U+FFFE, U+FFFF and
// numbers past U+10FFFF that its strings hold.
bool isRefusedCharacter (std::uint32_t c) noexcept
{
    return (c >= 1 && c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE
        || c == 0xFFFF || (c > 0x10FFFF && c <= largestHeldCharacter);
}

// A reference in the text that the rewriting below changes: one to a refused character, or
// one that gives an ampersand.
struct Reference
{
    size_t begin, end;
    std::uint32_t character;
};

// Finds the references to refused characters where XML reads references: in text between
// tags and in quoted attribute values. Comments, CDATA sections, processing instructions and
// the literals of a document type declaration are passed over as they are. A declaration with
// declarations of its own (which the reader refuses) or markup left open ends the search: such
// text is not read anyway. References that give an ampersand ("&amp;", "&#38;" ...) are listed
// too, as the rewriting escapes them.
class ReferenceFinder
{
public:
    ReferenceFinder (const char* t, size_t n) : text (t), length (n) {}

    std::vector<Reference> find()
    {
        size_t i = 0;
        while (i < length)
        {
            if (text[i] == '&')
                i = reference (i);
            else if (text[i] != '<')
                ++i;
            else if (startsWith (i, "<!--"))
                i = after (i + 4, "-->");
            else if (startsWith (i, "<![CDATA["))
                i = after (i + 9, "]]>");
            else if (startsWith (i, "<?"))
                i = after (i + 2, "?>");
            else
                i = markup (i + 1, i + 1 < length && text[i + 1] == '!');
        }
        return std::move (found);
    }

private:
    const char* text;
    size_t length;
    std::vector<Reference> found;

    bool startsWith (size_t at, const char* prefix) const noexcept
    {
        const auto n = std::strlen (prefix);
        return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
    }

    // The position after the first `terminator` from `from`, or the end when there is none.
    size_t after (size_t from, const char* terminator) const noexcept
    {
        const std::string_view rest (text + from, from < length ? length - from : 0);
        const auto at = rest.find (terminator);
        return at == std::string_view::npos ? length : from + at + std::strlen (terminator);
    }

    // A tag (references read in its quoted values) or a declaration (none read), up to its '>'.
    size_t markup (size_t i, bool declaration)
    {
        while (i < length && text[i] != '>')
        {
            if (declaration && text[i] == '[')
                return length;
            if (text[i] != '"' && text[i] != '\'')
            {
                ++i;
                continue;
            }

            const char quote = text[i++];
            while (i < length && text[i] != quote)
                i = (! declaration && text[i] == '&') ? reference (i) : i + 1;
            ++i;
        }
        return std::min (i + 1, length);
    }

    // Reads the reference at `i` (an ampersand), lists it if it is one to rewrite, and returns
    // the position after it.
    size_t reference (size_t i)
    {
        if (startsWith (i, "&amp;"))
        {
            found.push_back ({ i, i + 5, '&' });
            return i + 5;
        }
        if (! startsWith (i, "&#"))
            return i + 1;

        const bool hex = i + 2 < length && text[i + 2] == 'x';
        size_t j = i + (hex ? 3 : 2);
        const size_t firstDigit = j;
        std::uint64_t value = 0;
        for (; j < length; ++j)
        {
            const char c = text[j];
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                : (hex && c >= 'a' && c <= 'f')      ? c - 'a' + 10
                : (hex && c >= 'A' && c <= 'F')      ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                break;
            value = std::min<std::uint64_t> (value * (hex ? 16u : 10u) + (std::uint64_t) digit, 0xFFFFFFFFu);
        }

        if (j == firstDigit || j >= length || text[j] != ';')
            return i + 1;
        if (value == '&' || isRefusedCharacter ((std::uint32_t) value))
            found.push_back ({ i, j + 1, (std::uint32_t) value });
        return j + 1;
    }
};

// The text with every reference to a refused character made the plain text of that reference
// ("&#1;" becomes "&amp;#1;", read as the five characters "&#1;"), and every reference that
// gives an ampersand made the plain text "&amp;". In what the parser then gives for text
// between tags and attribute values, an ampersand is always the start of one or the other, as
// an ampersand cannot stand there unescaped: decodeReferences() maps them back without doubt.
// Empty when there is no reference to a refused character: the text is read as it is.
std::string withReadableReferences (const char* text, size_t length)
{
    // Text in UTF-16 (a byte-order mark or a zero byte in the first two) is read as it is.
    if (length < 2 || text[0] == 0 || text[1] == 0 || ((unsigned char) text[0] == 0xFE && (unsigned char) text[1] == 0xFF)
        || ((unsigned char) text[0] == 0xFF && (unsigned char) text[1] == 0xFE))
        return {};

    const auto references = ReferenceFinder (text, length).find();
    if (std::none_of (references.begin(), references.end(), [] (const Reference& r) { return r.character != '&'; }))
        return {};

    std::string result;
    result.reserve (length + 4 * references.size());
    size_t copied = 0;
    for (const auto& reference : references)
    {
        result.append (text + copied, reference.begin - copied);
        result += reference.character == '&' ? "&amp;amp;" : "&amp;#" + std::to_string (reference.character) + ";";
        copied = reference.end;
    }
    result.append (text + copied, length - copied);
    return result;
}

// UTF-8 as the framework's strings hold it: a character past U+FFFF in four bytes whatever
// its size, as the framework writes it.
void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
        out += { (char) (0xC0 | (c >> 6)), (char) (0x80 | (c & 0x3F)) };
    else if (c < 0x10000)
        out += { (char) (0xE0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3F)), (char) (0x80 | (c & 0x3F)) };
    else
        out += { (char) (0xF0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3F)), (char) (0x80 | ((c >> 6) & 0x3F)),
                 (char) (0x80 | (c & 0x3F)) };
}

// Text the parser gave from rewritten text (see withReadableReferences), with "&amp;" read as
// an ampersand and "&#N;" as character N. Anything else after an ampersand cannot come from the
// rewriting and is kept as it is.
void decodeReferences (std::string& out, const char* utf8, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (utf8[i] != '&')
        {
            out += utf8[i];
            continue;
        }

        const std::string_view rest (utf8 + i, length - i);
        if (rest.substr (0, 5) == "&amp;")
        {
            out += '&';
            i += 4;
            continue;
        }

        size_t j = 2;
        std::uint32_t value = 0;
        for (; j < rest.size() && j < 10 && rest[j] >= '0' && rest[j] <= '9'; ++j)
            value = value * 10 + (std::uint32_t) (rest[j] - '0');
        if (rest.substr (0, 2) == "&#" && j > 2 && j < rest.size() && rest[j] == ';' && isRefusedCharacter (value))
        {
            appendUtf8 (out, value);
            i += j;
            continue;
        }
        out += '&';
    }
}

// A string of UTF-8 bytes as they are: what decodeReferences() makes of a surrogate or of a
// character past U+10FFFF is not UTF-8 as the standard has it, but is what the framework's
// strings hold for them.
juce::String fromBytes (const std::string& utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8.data()), juce::CharPointer_UTF8 (utf8.data() + utf8.size()));
}

// Builds the tree from the parser's events. Each open element collects its children in a
// vector and takes them when it closes: the framework's own append walks the whole list of
// siblings, which would make a long list quadratic.
struct TreeBuilder
{
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    XML_Parser parser = nullptr;
    const LimitedXmlReader::Limits& limits;
    LimitedXmlReader::AttributeFilter keepAttribute = nullptr;
    bool keepText = true;
    bool decode = false; // the text was rewritten by withReadableReferences()
    bool inCdata = false;

    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text;    // UTF-8 of the text read since the last element's start or end
    std::string escaped; // what follows it, before decodeReferences()
    int elements = 0;
    int attributesInAll = 0;
    juce::String failure;

    void fail (const juce::String& reason)
    {
        if (failure.isEmpty())
            failure = reason;
        XML_StopParser (parser, XML_FALSE);
    }

    // Text of a CDATA section is as it was written: only text outside is decoded.
    void addText (const char* utf8, size_t length)
    {
        if (decode && ! inCdata)
            escaped.append (utf8, length);
        else
            text.append (utf8, length);
    }

    void settleText()
    {
        decodeReferences (text, escaped.data(), escaped.size());
        escaped.clear();
    }

    juce::String attributeValue (const char* utf8) const
    {
        if (! decode)
            return juce::String::fromUTF8 (utf8);
        std::string value;
        decodeReferences (value, utf8, std::strlen (utf8));
        return fromBytes (value);
    }

    void flushText()
    {
        settleText();
        if (text.empty())
            return;

        if (keepText && ! open.empty())
        {
            auto content = decode ? fromBytes (text) : juce::String::fromUTF8 (text.data(), (int) text.size());
            if (content.containsNonWhitespaceChars())
                open.back().children.emplace_back (juce::XmlElement::createTextElement (content));
        }
        text.clear();
    }

    void start (const char* name, const char** attributes)
    {
        if (failure.isNotEmpty())
            return;
        flushText();

        const int depth = (int) open.size() + 1;
        if (depth > limits.maximumDepth)
            return fail ("elements nested deeper than " + juce::String (limits.maximumDepth));
        if (++elements > limits.maximumElements)
            return fail ("more than " + juce::String (limits.maximumElements) + " elements");

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        int kept = 0;
        for (const char** a = attributes; a[0] != nullptr; a += 2)
        {
            if (keepAttribute != nullptr && ! keepAttribute (name, depth, a[0]))
                continue;
            if (++kept > limits.maximumAttributes)
                return fail ("more than " + juce::String (limits.maximumAttributes) + " attributes on an element");
            if (++attributesInAll > limits.maximumAttributesInAll)
                return fail ("more than " + juce::String (limits.maximumAttributesInAll) + " attributes");
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), attributeValue (a[1]));
        }

        open.push_back ({ std::move (element), {} });
    }

    void end()
    {
        // The parser may still report the end of an element whose start was refused.
        if (failure.isNotEmpty() || open.empty())
            return;
        flushText();

        auto closed = std::move (open.back());
        open.pop_back();

        // Prepending from the last child keeps the order and costs the same per child.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());

        if (open.empty())
            root = std::move (closed.element);
        else
            open.back().children.push_back (std::move (closed.element));
    }
};

void XMLCALL onStart (void* user, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<TreeBuilder*> (user)->start (name, attributes);
}

void XMLCALL onEnd (void* user, const XML_Char*) { static_cast<TreeBuilder*> (user)->end(); }

void XMLCALL onText (void* user, const XML_Char* text, int length)
{
    static_cast<TreeBuilder*> (user)->addText (text, (size_t) length);
}

void XMLCALL onCdataStart (void* user)
{
    auto* builder = static_cast<TreeBuilder*> (user);
    builder->settleText();
    builder->inCdata = true;
}

void XMLCALL onCdataEnd (void* user) { static_cast<TreeBuilder*> (user)->inCdata = false; }

// A declaration of the document's type may name it; one that declares entities or elements
// (an internal subset) is refused: that is where expansion attacks live, and no text we read
// needs one. So is one that names an outside subset: it is never loaded, and behind it expat
// lets references to undeclared entities pass, dropping them from attribute values unseen.
void XMLCALL onDoctype (void* user, const XML_Char*, const XML_Char* systemId, const XML_Char* publicId, int hasInternalSubset)
{
    if (hasInternalSubset != 0)
        static_cast<TreeBuilder*> (user)->fail ("a document type declaration with declarations");
    else if (systemId != nullptr || publicId != nullptr)
        static_cast<TreeBuilder*> (user)->fail ("a document type declaration that names an outside subset");
}

void XMLCALL onEntityDeclaration (void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                  const XML_Char*, const XML_Char*)
{
    static_cast<TreeBuilder*> (user)->fail ("an entity declaration");
}

// A reference to an entity nobody declared: with a document type that names an outside subset,
// expat passes it on instead of refusing it, and the text would silently lose it.
void XMLCALL onSkippedEntity (void* user, const XML_Char*, int)
{
    static_cast<TreeBuilder*> (user)->fail ("a reference to an undeclared entity");
}

// Windows-1252, which recorders on that system declare: ISO-8859-1 but for printable
// characters in 0x80-0x9F (five of those bytes are undefined and refused).
int XMLCALL onUnknownEncoding (void*, const XML_Char* name, XML_Encoding* info)
{
    const juce::String encoding (name);
    if (! encoding.equalsIgnoreCase ("windows-1252") && ! encoding.equalsIgnoreCase ("cp1252"))
        return XML_STATUS_ERROR;

    static constexpr int upper[32] = { 0x20AC, -1, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                       0x2039, 0x0152, -1, 0x017D, -1, -1, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1, 0x017E, 0x0178 };
    for (int i = 0; i < 256; ++i)
        info->map[i] = (i >= 0x80 && i < 0xA0) ? upper[i - 0x80] : i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

struct ParserFree
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};
} // namespace

std::unique_ptr<juce::XmlElement> LimitedXmlReader::parse (const char* utf8, size_t length, const Limits& limits,
                                                           juce::String* error, AttributeFilter keepAttribute,
                                                           bool keepText)
{
    auto refuse = [error] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement> {
        if (error != nullptr)
            *error = reason;
        return {};
    };

    if (utf8 == nullptr || length == 0)
        return refuse ("no text");
    if (length > limits.maximumBytes || length > (size_t) INT_MAX)
        return refuse ("longer than " + juce::String ((juce::int64) limits.maximumBytes) + " bytes");

    const auto readable = withReadableReferences (utf8, length);
    if (! readable.empty())
    {
        utf8 = readable.data();
        length = readable.size();
        if (length > (size_t) INT_MAX)
            return refuse ("too long");
    }

    // In the encoding the text declares (UTF-8 when it declares none).
    std::unique_ptr<XML_ParserStruct, ParserFree> parser (XML_ParserCreate (nullptr));
    if (parser == nullptr)
        return refuse ("out of memory");

    TreeBuilder builder { parser.get(), limits, keepAttribute, keepText, ! readable.empty(), false, {}, {}, {}, {}, 0, 0, {} };
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler (parser.get(), onText);
    XML_SetCdataSectionHandler (parser.get(), onCdataStart, onCdataEnd);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntityDeclaration);
    XML_SetSkippedEntityHandler (parser.get(), onSkippedEntity);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler (parser.get(), onUnknownEncoding, nullptr);

    const auto status = XML_Parse (parser.get(), utf8, (int) length, XML_TRUE);
    if (builder.failure.isNotEmpty())
        return refuse (builder.failure);
    if (status != XML_STATUS_OK || builder.root == nullptr)
        return refuse (juce::String (XML_ErrorString (XML_GetErrorCode (parser.get()))) + " at line "
                       + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())));

    return std::move (builder.root);
}
} // namespace tessaphone
