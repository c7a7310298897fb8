// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputConditioning.h"
#include "ProcessorFixture.h"
#include "TemporaryFolder.h"

#if ! JUCE_WINDOWS
 #include "Fifo.h"
 #include "TemporaryFolder.h"
#endif

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;
using namespace tessaphone::params;

juce::MemoryBlock saveState (V2edoviverudAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (V2edoviverudAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The framework's binary XML wrapper, written by hand: magic, length, UTF-8 text, zero.
juce::MemoryBlock wrap (const juce::String& xml, int lengthOverride = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    const auto utf8 = xml.toRawUTF8();
    const int length = (int) std::strlen (utf8);
    out.writeInt (lengthOverride >= 0 ? lengthOverride : length);
    out.write (utf8, (size_t) length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String stateXml (const juce::String& tag, const juce::String& hasLoadedBefore, int output, int filter, const juce::String& path)
{
    return "<" + tag + " customFiltMat=\"" + path + "\" hasLoadedBefore=\"" + hasLoadedBefore + "\">"
        + "<PARAM id=\"output\" value=\"" + juce::String (output) + "\"/>"
        + "<PARAM id=\"filter\" value=\"" + juce::String (filter) + "\"/>"
        + "<PARAM id=\"trim\" value=\"-6.5\"/></" + tag + ">";
}

TEST (State, NewInstanceBlobCarriesEveryParameterValueAndDefaults)
{
    V2edoviverudAudioProcessor processor;
    const auto blob = saveState (processor);

    // Magic, then the length of the text that follows.
    ASSERT_GT (blob.getSize(), 8u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TessaphoneParams");
    EXPECT_EQ (xml->getStringAttribute ("customFiltMat"), "None");
    EXPECT_FALSE (xml->getBoolAttribute ("hasLoadedBefore", true));

    for (const auto& spec : table)
    {
        auto* param = xml->getChildByAttribute ("id", spec.id);
        ASSERT_NE (param, nullptr) << spec.id;
        ASSERT_TRUE (param->hasAttribute ("value")) << spec.id;
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), spec.defaultValue) << spec.id;
    }
}

struct FirstLoadCase
{
    Set output;
    int expectedOutput;
};

class FirstLoadRule : public testing::TestWithParam<FirstLoadCase>
{
};

TEST_P (FirstLoadRule, PicksOutputFromBusWidthOnlyOnFirstLoad)
{
    // A new instance's state, as a host may hand it to a new insertion.
    V2edoviverudAudioProcessor source;
    const auto fresh = saveState (source);

    V2edoviverudAudioProcessor processor;
    ASSERT_TRUE (test::setLayout (processor, Set::ambisonic (2), GetParam().output));
    restore (processor, fresh);
    EXPECT_EQ (test::getParameter (processor, id::output), (float) GetParam().expectedOutput);

    // The choice reaches the tree, so the host's next save carries it.
    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", id::output)->getIntAttribute ("value", -1), GetParam().expectedOutput);

    // The tree is now marked: the next blob keeps what the user chooses.
    test::setParameter (processor, id::output, (float) fuMa1);
    const auto marked = saveState (processor);

    V2edoviverudAudioProcessor other;
    ASSERT_TRUE (test::setLayout (other, Set::ambisonic (2), GetParam().output));
    restore (other, marked);
    EXPECT_EQ (test::getParameter (other, id::output), (float) fuMa1);
    EXPECT_TRUE (other.getHasLoadedBefore());
}

// A session saved by an instance that was inserted and never restored carries the mark "not
// loaded before" beside the output the user chose: reopened, on any bus, it keeps that output.
TEST_P (FirstLoadRule, KeepsTheOutputChosenInAStateSavedByANewInstance)
{
    for (const int chosen : { ambiX1, fuMa1, fuMa2, virtualMicrophone, midSide })
    {
        SCOPED_TRACE (chosen);
        V2edoviverudAudioProcessor source;
        test::setParameter (source, id::output, (float) chosen);
        test::setParameter (source, id::trim, -4.0f);
        const auto saved = saveState (source);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        ASSERT_FALSE (xml->getBoolAttribute ("hasLoadedBefore", true));

        V2edoviverudAudioProcessor reopened;
        ASSERT_TRUE (test::setLayout (reopened, Set::ambisonic (2), GetParam().output));
        restore (reopened, saved);
        EXPECT_EQ (test::getParameter (reopened, id::output), (float) chosen);
        EXPECT_FLOAT_EQ (test::getParameter (reopened, id::trim), -4.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (ByOutputCount,
                          FirstLoadRule,
                          testing::Values (FirstLoadCase { Set::stereo(), virtualMicrophone },
                                           FirstLoadCase { Set::ambisonic (1), ambiX1 },
                                           FirstLoadCase { Set::ambisonic (2), ambiX2 }));

TEST (State, RoundTripIsByteExactAndRestoresParameters)
{
    V2edoviverudAudioProcessor a;
    test::setParameter (a, id::yaw, 33.3f);
    test::setParameter (a, id::micType, 1.0f);
    test::setParameter (a, id::highPass, 1.0f);
    restore (a, saveState (a)); // marks it as loaded
    const auto blob = saveState (a);

    V2edoviverudAudioProcessor b;
    restore (b, blob);
    EXPECT_NEAR (test::getParameter (b, id::yaw), 33.3f, 1e-4f);
    EXPECT_EQ (test::getParameter (b, id::micType), 1.0f);
    EXPECT_EQ (test::getParameter (b, id::highPass), 1.0f);

    const auto again = saveState (b);
    EXPECT_EQ (again, blob);
}

struct BadBlob
{
    const char* name;
    juce::MemoryBlock blob;
};

class BadBlobs : public testing::TestWithParam<BadBlob>
{
};

TEST_P (BadBlobs, AreIgnoredButFirstLoadRuleStillRuns)
{
    V2edoviverudAudioProcessor processor;
    ASSERT_TRUE (test::setLayout (processor, Set::ambisonic (2), Set::stereo()));
    test::setParameter (processor, id::trim, 3.0f);
    test::setParameter (processor, id::output, (float) fuMa2);

    restore (processor, GetParam().blob);

    EXPECT_FLOAT_EQ (test::getParameter (processor, id::trim), 3.0f);
    EXPECT_EQ (test::getParameter (processor, id::output), (float) virtualMicrophone);
    EXPECT_FALSE (processor.getHasLoadedBefore());
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& blob, size_t n)
{
    return juce::MemoryBlock (blob.getData(), n);
}

// Overwrites bytes of a blob: text that is not UTF-8 inside an otherwise good blob.
juce::MemoryBlock withBytes (juce::MemoryBlock blob, size_t offset, const char* bytes)
{
    std::memcpy (static_cast<char*> (blob.getData()) + offset, bytes, std::strlen (bytes));
    return blob;
}

juce::MemoryBlock withMagic (const char* magic, const juce::String& xml)
{
    auto blob = wrap (xml);
    std::memcpy (blob.getData(), magic, 4);
    return blob;
}

// A state behind a document type declaration whose entities the values use.
juce::String withDoctype (const juce::String& declarations, const juce::String& trimValue)
{
    return "<?xml version=\"1.0\"?><!DOCTYPE TessaphoneParams [" + declarations + "]>"
        + "<TessaphoneParams hasLoadedBefore=\"1\"><PARAM id=\"trim\" value=\"" + trimValue + "\"/></TessaphoneParams>";
}

// A good state with `depth` elements nested inside one PARAM child.
juce::String nested (int depth)
{
    // Built with repetition, not appended piece by piece: the table is made in every test
    // process, and growing a long text by appending is quadratic.
    const auto open = juce::String::repeatedString ("<n>", depth);
    const auto close = juce::String::repeatedString ("</n>", depth);
    return "<TessaphoneParams hasLoadedBefore=\"1\"><PARAM id=\"trim\" value=\"-6\">" + open + close
        + "</PARAM></TessaphoneParams>";
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    BadBlobs,
    testing::Values (BadBlob { "empty", {} },
                     BadBlob { "eightBytes", firstBytes (wrap (stateXml ("TessaphoneParams", "1", 2, 0, "None")), 8) },
                     BadBlob { "wrongMagic", withMagic ("VC1!", stateXml ("TessaphoneParams", "1", 2, 0, "None")) },
                     BadBlob { "zeroLength", wrap (stateXml ("TessaphoneParams", "1", 2, 0, "None"), 0) },
                     BadBlob { "notXml", wrap ("this is not <xml") },
                     BadBlob { "otherRoot", wrap (stateXml ("SomethingElse", "1", 2, 0, "None")) },
                     BadBlob { "invalidUtf8", withBytes (wrap (stateXml ("TessaphoneParams", "1", 2, 0, "None")), 40, "\xff\xff\xdc") },
                     // Entities: one that names an undefined one (crashed the parser), ones that
                     // refer to each other, a harmless one (refused all the same: no state declares any).
                     BadBlob { "undefinedEntity", wrap (withDoctype ("<!ENTITY a \"&b;\">", "&a;")) },
                     BadBlob { "entityCycle", wrap (withDoctype ("<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">", "&a;")) },
                     BadBlob { "selfEntity", wrap (withDoctype ("<!ENTITY a \"&a;\">", "&a;")) },
                     BadBlob { "plainEntity", wrap (withDoctype ("<!ENTITY a \"-6\">", "&a;")) },
                     BadBlob { "doctypeOnly", wrap (withDoctype ({}, "-6")) },
                     // Tens of thousands of nested elements overflowed the parser's stack.
                     BadBlob { "deepNesting", wrap (nested (60000)) },
                     BadBlob { "nestedBeyondTheLimit", wrap (nested (8)) },
                     // A stray quote or an entity inside a value, after which tens of thousands of
                     // nested elements follow: such text must not reach a parser that recurses.
                     BadBlob { "strayDoubleQuote", wrap ("<TessaphoneParams><a \"" + juce::String::repeatedString ("<b>", 50000)) },
                     BadBlob { "straySingleQuote", wrap ("<TessaphoneParams><a '" + juce::String::repeatedString ("<b>", 50000)) },
                     BadBlob { "entityInAValue", wrap ("<TessaphoneParams><a x=\"&\" '>;\"" + juce::String::repeatedString ("<b>", 50000)) },
                     BadBlob { "largerThanTheLimit", wrap (stateXml ("TessaphoneParams", "1", 2, 0, juce::String::repeatedString ("x", (int) V2edoviverudAudioProcessor::maximumStateBytes))) },
                     BadBlob { "moreElementsThanTheLimit", wrap ("<TessaphoneParams hasLoadedBefore=\"1\">" + juce::String::repeatedString ("<x/>", V2edoviverudAudioProcessor::maximumStateElements) + "</TessaphoneParams>") }),
    [] (const testing::TestParamInfo<BadBlob>& info) { return std::string (info.param.name); });

// A state with 100,000 attributes nobody knows (the root and a parameter) and unknown elements:
// the parameters are read, everything else is dropped and never saved back.
TEST (State, UnknownAttributesAndElementsAreDroppedNotSavedBack)
{
    juce::String junk;
    {
        juce::MemoryOutputStream text;
        for (int i = 0; i < 100000; ++i)
            text << " u" << i << "=\"" << i << "\"";
        junk = text.toString();
    }

    V2edoviverudAudioProcessor reference, processor;
    restore (reference, wrap (stateXml ("TessaphoneParams", "1", fuMa2, 1, "None")));

    restore (processor, wrap ("<TessaphoneParams customFiltMat=\"None\" hasLoadedBefore=\"1\"" + junk + ">" + "<PARAM id=\"output\" value=\"" + juce::String (fuMa2) + "\"" + junk + "/>" + "<PARAM id=\"filter\" value=\"1\"/><PARAM id=\"trim\" value=\"-6.5\"/>" + "<PARAM id=\"trim\" value=\"3\"/><PARAM id=\"notAParameter\" value=\"1\"/>" + "<Other a=\"1\"><PARAM id=\"yaw\" value=\"10\"/></Other></TessaphoneParams>"));

    EXPECT_EQ (test::getParameter (processor, id::output), (float) fuMa2);
    EXPECT_FLOAT_EQ (test::getParameter (processor, id::trim), -6.5f); // the first of two
    EXPECT_FLOAT_EQ (test::getParameter (processor, id::yaw), 0.0f);
    EXPECT_EQ (saveState (processor), saveState (reference));
}

// The framework writes a control character in a value as a numeric reference that XML does not
// allow; a state it saved with one (a custom filter's path) restores all the same.
TEST (State, ValuesWithControlCharactersRestore)
{
    const juce::String path = juce::String ("/home/u/take") + juce::String::charToString (1) + "\x1b[0m & <\"a\"> caf\xc3\xa9.wav";
    V2edoviverudAudioProcessor saved, restored;
    test::setParameter (saved, id::yaw, 45.0f);
    saved.setCustomFilterFile (juce::File (juce::String::fromUTF8 (path.toRawUTF8())));

    restore (restored, saveState (saved));
    EXPECT_FLOAT_EQ (test::getParameter (restored, id::yaw), 45.0f);
    EXPECT_EQ (restored.parameters.state.getProperty ("customFiltMat").toString(), saved.parameters.state.getProperty ("customFiltMat").toString());
}

// Paths the framework's strings hold but XML cannot: the framework's writer saves each
// character past ASCII as a numeric reference, also where XML has no such character. The bytes
// are what the framework holds for the name: a lone surrogate of a Windows name as ED A0 80 ...,
// the bytes of a Linux name as they are, its UTF-8 reader giving up to U+3FFFFF for four bytes.
struct OddPath
{
    const char* name;
    const char* bytes; // inside the file name
};

class OddPaths : public testing::TestWithParam<OddPath>
{
};

// Each is saved and restored: the path comes back byte for byte, every parameter as it was,
// and the custom filter stays chosen where the file is there.
TEST_P (OddPaths, RestoreWithTheirPathAndEveryParameter)
{
    test::TemporaryFolder scratch { "odd-paths" };
    const auto path = scratch.get().getFullPathName() + juce::File::getSeparatorString() + "take "
        + juce::String (juce::CharPointer_UTF8 (GetParam().bytes)) + " end.wav";
    ASSERT_NE (std::strstr (path.toRawUTF8(), GetParam().bytes), nullptr) << "the framework changed the bytes";

    // A file of that name where the system takes it (Linux takes any bytes).
    const bool onDisk = juce::File (path).replaceWithText ("x") && juce::File (path).existsAsFile();

    V2edoviverudAudioProcessor saved;
    restore (saved, saveState (saved)); // marks it as loaded
    for (const auto& spec : table)
    {
        const auto choices = choicesOf (spec);
        const float value = spec.kind == Kind::floating ? spec.minimum + 0.37f * (spec.maximum - spec.minimum)
            : spec.kind == Kind::boolean                ? 1.0f
                                                        : (float) (choices.size() - 1);
        test::setParameter (saved, spec.id, value);
    }
    test::setParameter (saved, id::filter, (float) (onDisk ? custom : type2));
    saved.parameters.state.setProperty ("customFiltMat", path, nullptr);
    const auto blob = saveState (saved);

    V2edoviverudAudioProcessor restored;
    restore (restored, blob);

    EXPECT_EQ (std::string (restored.parameters.state.getProperty ("customFiltMat").toString().toRawUTF8()),
               std::string (path.toRawUTF8()));
    for (const auto& spec : table)
        EXPECT_EQ (test::getParameter (restored, spec.id), test::getParameter (saved, spec.id)) << spec.id;
    EXPECT_EQ (test::getParameter (restored, id::filter), (float) (onDisk ? custom : type2));
    EXPECT_EQ (saveState (restored), blob);
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    OddPaths,
    testing::Values (OddPath { "loneHighSurrogate", "\xed\xa0\x80" },
                     OddPath { "loneLowSurrogate", "\xed\xbf\xbf" },
                     // A pair written as two: kept as two, never joined.
                     OddPath { "twoSurrogates", "\xed\xa0\xbd\xed\xb8\x80" },
                     OddPath { "pastUnicode", "\xf4\x90\x80\x80 \xf7\xbf\xbf\xbf" },
                     OddPath { "largestTheFrameworkHolds", "\xff\xbf\xbf\xbf" },
                     // Characters of the last private-use plane beside a control character: they
                     // must stay what they are (U+100001, U+10001F, U+10FFFE, U+10FFFF).
                     OddPath { "privateUseBesideAControl", "\xf4\x80\x80\x81\x01\xf4\x80\x80\x9f \xf4\x8f\xbf\xbe\xf4\x8f\xbf\xbf" },
                     // The text of references beside one the writer makes: "&#1;" and "&amp;" as
                     // written, an ampersand, a control character and a surrogate.
                     OddPath { "referenceTexts", "&#1; &amp; &#x26; & \x1f \xed\xa0\x80" }),
    [] (const testing::TestParamInfo<OddPath>& info) { return std::string (info.param.name); });

TEST (State, NestingAsDeepAsTheLimitAndCommentsAreStillRead)
{
    // The check refuses what no saved state holds, and only that: seven levels inside a PARAM
    // (eight with the root), comments, CDATA and quoted '>' or "/>" in values pass.
    const juce::String texts[] = {
        nested (6),
        "<?xml version=\"1.0\"?><!-- saved --><TessaphoneParams hasLoadedBefore=\"1\" note=\"a > b /> c\">"
        "<PARAM id=\"trim\" value=\"-6\"/><x><![CDATA[<!DOCTYPE <y>]]></x></TessaphoneParams>",
    };
    for (const auto& text : texts)
    {
        V2edoviverudAudioProcessor processor;
        restore (processor, wrap (text));
        EXPECT_FLOAT_EQ (test::getParameter (processor, id::trim), -6.0f) << text;
    }
}

TEST (State, RefusedBlobKeepsThePreviousStateAndItsLoadedMark)
{
    V2edoviverudAudioProcessor processor;
    restore (processor, wrap (stateXml ("TessaphoneParams", "1", fuMa2, 0, "None")));
    ASSERT_TRUE (processor.getHasLoadedBefore());
    const auto before = saveState (processor);

    restore (processor, wrap (withDoctype ("<!ENTITY a \"&b;\">", "&a;")));
    restore (processor, wrap (nested (60000)));

    EXPECT_TRUE (processor.getHasLoadedBefore());
    EXPECT_EQ (saveState (processor), before);
}

TEST (State, RestoredValuesAreLimitedLikeHostValues)
{
    // Stored value -> value in force: not a finite number gives the default, outside the
    // range (however far) is clamped, inside the range is kept as stored.
    const struct
    {
        const char* id;
        const char* stored;
        float expected;
    } table[] = {
        { id::trim, "nan", 0.0f },
        { id::trim, "inf", 0.0f },
        { id::trim, "-inf", 0.0f },
        { id::trim, "1e9", 20.0f },
        { id::trim, "-1e30", -20.0f },
        { id::trim, "-6.5", -6.5f },
        { id::micWidth, "nan", 90.0f },
        { id::micWidth, "400", 180.0f },
        { id::micPattern, "-3", 0.0f },
        { id::msBalance, "inf", 0.0f },
        { id::output, "nan", 0.0f },
        { id::output, "17", 5.0f },
        { id::output, "-4", 0.0f },
        { id::micType, "nan", 3.0f },
        { id::highPass, "nan", 0.0f },
        // Exponents too long for the framework's own number reader (it overflowed an int).
        { id::yaw, "-3.4e9999999999", -180.0f },
        // Beyond float's range, within double's: clamped as well.
        { id::trim, "1e39", 20.0f },
        { id::yaw, "-1e39", -180.0f },
        { id::trim, "1e-99999999999", 0.0f },
        { id::trim, "+2.5", 2.5f },
        { id::highPass, "9", 1.0f },
        { id::orientation, "2", 2.0f },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.id) + " = " + row.stored);
        V2edoviverudAudioProcessor processor;
        ASSERT_TRUE (test::setLayout (processor, Set::ambisonic (2), Set::ambisonic (2)));
        restore (processor, wrap (juce::String ("<TessaphoneParams hasLoadedBefore=\"1\"><PARAM id=\"") + row.id + "\" value=\"" + row.stored + "\"/></TessaphoneParams>"));
        EXPECT_FLOAT_EQ (test::getParameter (processor, row.id), row.expected);

        // The next save carries the value in force, never the damaged one.
        const auto saved = saveState (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", row.id)->getDoubleAttribute ("value"), row.expected);

        // And the audio stays finite.
        processor.prepareToPlay (test::bareRate, 64);
        juce::AudioBuffer<float> input (9, 256);
        for (int c = 0; c < 9; ++c)
            for (int i = 0; i < 256; ++i)
                input.setSample (c, i, 0.1f * std::sin (0.05f * (float) (i + 7 * c)));
        const auto output = test::run (processor, input, 64);
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << "channel " << c << ", sample " << i;
    }
}

TEST (State, NegativeLengthIsIgnored)
{
    V2edoviverudAudioProcessor processor;
    test::setParameter (processor, id::trim, 3.0f);
    auto blob = wrap (stateXml ("TessaphoneParams", "1", 2, 0, "None"));
    const int negative = -5;
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &negative, 4);
    restore (processor, blob);
    EXPECT_FLOAT_EQ (test::getParameter (processor, id::trim), 3.0f);
}

TEST (State, RootTagIsComparedWithoutLetterCase)
{
    V2edoviverudAudioProcessor processor;
    restore (processor, wrap (stateXml ("tessaphoneparams", "1", fuMa2, 0, "None")));

    EXPECT_EQ (test::getParameter (processor, id::output), (float) fuMa2);
    EXPECT_FLOAT_EQ (test::getParameter (processor, id::trim), -6.5f);
    EXPECT_TRUE (processor.getHasLoadedBefore());

    // Saved again under the canonical tag.
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize())->getTagName(), "TessaphoneParams");
}

TEST (State, RepeatedAttributeCannotDropAParameterFromTheNextSave)
{
    V2edoviverudAudioProcessor processor;
    restore (processor,
             wrap ("<TessaphoneParams hasLoadedBefore=\"1\"><PARAM id=\"output\" id=\"junk\" value=\"2\"/></TessaphoneParams>"));

    const auto first = saveState (processor);
    restore (processor, first);
    EXPECT_EQ (saveState (processor), first);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    EXPECT_NE (xml->getChildByAttribute ("id", id::output), nullptr);
}

TEST (State, StoredCustomFilterMustNameAnExistingFile)
{
    const auto existing = juce::File::createTempFile (".wav");
    existing.replaceWithText ("x");
    const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case
    {
        int filter;
        juce::String path;
        int expected;
    };

    const Case cases[] = {
        { previousCustom, "None", type1 },
        { previousCustom, "", type1 },
        { custom, "relative/file.wav", type1 },
        { custom, directory.getFullPathName(), type1 },
        { custom, existing.getFullPathName() + ".missing", type1 },
        { custom, existing.getFullPathName(), custom },
        { previousCustom, existing.getFullPathName(), previousCustom },
        { type2, "None", type2 },
    };

    for (const auto& c : cases)
    {
        V2edoviverudAudioProcessor processor;
        restore (processor, wrap (stateXml ("TessaphoneParams", "1", ambiX2, c.filter, c.path)));
        EXPECT_EQ (test::getParameter (processor, id::filter), (float) c.expected) << c.path << " " << c.filter;
    }

    existing.deleteFile();
}

TEST (Parameters, TextsUseTheFrameworkDefaults)
{
    V2edoviverudAudioProcessor processor;
    auto text = [&] (const char* id, float value) {
        auto* p = processor.parameters.getParameter (id);
        return p->getText (p->convertTo0to1 (value), 100);
    };

    EXPECT_EQ (text (id::trim, -20.0f), "-20.0");
    EXPECT_EQ (text (id::micPattern, 0.5f), "0.50");
    EXPECT_EQ (text (id::micType, 1.0f), "Max rE");
    EXPECT_EQ (text (id::output, 4.0f), "Virtual Microphone");

    // Host order is the table's order.
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), numParameters);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (all[i])->getParameterID(), table[(size_t) i].id);
}
TEST (Parameters, HighPassChoiceTextsNameTheCornersTheFilterUses)
{
    const auto texts = choicesOf (table[Index::hpCutoff]);
    ASSERT_EQ (texts.size(), (int) std::size (tessaphone::params::highPassCutoffsHz));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (texts[i], juce::String (juce::roundToInt (tessaphone::HighPassStage::cutoffForChoice (i))) + " Hz");
}
#if ! JUCE_WINDOWS
// A state whose custom filter names a FIFO (or a device): existing but not a regular file, it
// is never opened (a FIFO blocked the host's preparation for good) and "Type 1" is used.
TEST (State, ACustomFilterThatIsAFifoIsNotOpened)
{
    test::TemporaryFolder folder ("state-fifo");
    const auto fifo = folder.file ("filters.wav");
    ASSERT_TRUE (test::makeFifo (fifo));

    for (const auto* path : { fifo.getFullPathName().toRawUTF8(), "/dev/zero" })
    {
        SCOPED_TRACE (path);
        V2edoviverudAudioProcessor processor;
        ASSERT_TRUE (test::setLayout (processor, Set::ambisonic (2), Set::ambisonic (2)));
        const bool returned = test::returnsWithin (20.0, fifo, [&] {
            restore (processor, wrap (stateXml ("TessaphoneParams", "1", fuMa2, previousCustom, path)));
            processor.prepareToPlay (48000.0, 512);
        });
        EXPECT_TRUE (returned) << "restoring and preparing blocked on the path";
        EXPECT_EQ (test::getParameter (processor, id::filter), (float) type1);
        EXPECT_EQ (test::getParameter (processor, id::output), (float) fuMa2);
    }
}
#endif
} // namespace
