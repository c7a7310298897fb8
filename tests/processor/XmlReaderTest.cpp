// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of XML text from outside, on its own: references to characters XML does not allow
// (which the framework's writer makes) read back as those characters, and nothing else changed.
#include "LimitedXmlReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using tessaphone::LimitedXmlReader;

struct TextCase
{
    const char* name;
    const char* document; // UTF-8
    const char* text;     // the root's text (all of it), as UTF-8 bytes
    const char* note;     // the root's "note" attribute, as UTF-8 bytes
};

class ReadText : public testing::TestWithParam<TextCase>
{
};

// Text between tags and attribute values read from documents that hold a reference to a
// refused character somewhere: CDATA sections, comments and processing instructions keep what
// they hold, characters XML allows stay what they are, references read as their characters.
TEST_P (ReadText, GivesTheCharactersWritten)
{
    const auto& c = GetParam();
    juce::String error;
    const auto root = LimitedXmlReader::parse (c.document, std::strlen (c.document), {}, &error);
    ASSERT_NE (root, nullptr) << error;
    EXPECT_EQ (std::string (root->getAllSubText().toRawUTF8()), std::string (c.text));
    EXPECT_EQ (std::string (root->getStringAttribute ("note").toRawUTF8()), std::string (c.note));
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    ReadText,
    testing::Values (
        TextCase { "cdataKeepsReferenceText", "<a note=\"&#1;\">level <![CDATA[&#1; &#x1F; &amp; &#55296;]]> ok</a>",
                   "level &#1; &#x1F; &amp; &#55296; ok", "\x01" },
        TextCase { "cdataBesideReferences", "<a>&#2;&amp;<![CDATA[&amp;#3;]]>&#38;&#x0026;</a>", "\x02&&amp;#3;&&", "" },
        // Comments and processing instructions are not kept, and a reference inside one makes
        // nothing outside change: neither the private-use characters nor the ampersands.
        TextCase { "commentWithAReference", "<a><!-- &#1; -->&#x100001;\xf4\x80\x80\x9f&amp;#1;</a>",
                   "\xf4\x80\x80\x81\xf4\x80\x80\x9f&#1;", "" },
        TextCase { "processingInstructionWithAReference", "<?x &#1;?><a note=\"&#1114110;\"><?y &#2;?>&#1048607;</a>",
                   "\xf4\x80\x80\x9f", "\xf4\x8f\xbf\xbe" },
        TextCase { "privateUseBesideAControl", "<a note=\"&#1048577;&#1;\xf4\x8f\xbf\xbf\">&#x10FFFE;&#x1f;</a>",
                   "\xf4\x8f\xbf\xbe\x1f", "\xf4\x80\x80\x81\x01\xf4\x8f\xbf\xbf" },
        TextCase { "surrogatesAndPastUnicode", "<a note=\"&#55296;x&#xDFFF;\">&#1114112;&#x1FFFFF;&#4194303;</a>",
                   "\xf4\x90\x80\x80\xf7\xbf\xbf\xbf\xff\xbf\xbf\xbf", "\xed\xa0\x80x\xed\xbf\xbf" },
        // Reference text written escaped stays text: "&amp;#1;" is the four characters "&#1;".
        TextCase { "escapedReferenceText", "<a note=\"&amp;#1;&#38;#2;&#1;\">&amp;amp;&#xD800;&amp;#x41;</a>",
                   "&amp;\xed\xa0\x80&#x41;", "&#1;&#2;\x01" },
        // A '>' or a quote inside a value, markup in a comment: the reading of references where
        // they are read is not put out of step.
        TextCase { "markupInValuesAndComments",
                   "<?xml version=\"1.0\"?><!DOCTYPE a><a note='a \"> &#1;' x=\"'-->\">"
                   "<!-- <b note=\"&#1;\"> --><![CDATA[ ]]> ]]&gt; &#x7;</a>",
                   "  ]]> \x07", "a \"> \x01" },
        // Declared single-byte encodings: the references read the same.
        TextCase { "latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a note=\"caf\xe9&#1;\">\xe9&#55296;</a>",
                   "\xc3\xa9\xed\xa0\x80", "caf\xc3\xa9\x01" }),
    [] (const testing::TestParamInfo<TextCase>& info) { return std::string (info.param.name); });

// What the framework's writer makes of any character its strings hold reads back as the same
// bytes, in a value and in text; a reference to what no string holds stays refused.
TEST (XmlReader, ReadsBackWhatTheFrameworkWrites)
{
    juce::String held;
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        held += juce::String::charToString (c);
    for (const juce::juce_wchar c : { 0x80, 0x7FF, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000,
                                      0x100000, 0x100001, 0x10001F, 0x10FFFE, 0x10FFFF, 0x110000, 0x1FFFFF, 0x200000, 0x3FFFFF })
        held += juce::String::charToString (c);
    // No carriage return: the writer leaves one in text as it is, and XML reads it as a line feed.
    held = held.removeCharacters ("\r");

    juce::XmlElement written ("a");
    written.setAttribute ("note", held);
    written.addTextElement (held);
    const auto document = written.toString (juce::XmlElement::TextFormat().singleLine());

    juce::String error;
    const auto utf8 = document.toRawUTF8();
    const auto root = LimitedXmlReader::parse (utf8, std::strlen (utf8), {}, &error);
    ASSERT_NE (root, nullptr) << error;
    EXPECT_EQ (std::string (root->getStringAttribute ("note").toRawUTF8()), std::string (held.toRawUTF8()));
    EXPECT_EQ (std::string (root->getAllSubText().toRawUTF8()), std::string (held.toRawUTF8()));

    // Nor is a reference to an entity nobody declared, also behind a document type that names an
    // outside subset (where expat would pass it on and the text lose it).
    for (const char* refused : { "<a>&#0;</a>", "<a>&#x400000;</a>", "<a note=\"&#99999999999;\"/>", "<a>&#1;&#x110000000;</a>",
                                 "<!DOCTYPE a SYSTEM \"a.dtd\"><a>x&undeclared;y</a>", "<!DOCTYPE a SYSTEM \"a.dtd\"><a note=\"&undeclared;\"/>",
                                 "<!DOCTYPE a PUBLIC \"-//x//y\" \"&#1;>\"><a note=\"&#1;\"/>" })
    {
        juce::String reason;
        EXPECT_EQ (LimitedXmlReader::parse (refused, std::strlen (refused), {}, &reason), nullptr) << refused;
        EXPECT_TRUE (reason.isNotEmpty()) << refused;
    }
}
} // namespace
