// SPDX-License-Identifier: GPL-3.0-or-later
// tessaphone-demo-scene: writes a demo A-format recording of sources at known directions,
// and reports the directions found in its B-format conversion.
#include "DemoScene.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
// Runs one of two command-line steps and turns its outcome into an exit code: 0 on success, 1 when
// a file cannot be opened, 2 for a wrong command line. generate() renders the scene and writes it
// as WAV; analyse() reads a B-format file back and compares the directions found in it with
// sources(). Neither step converts to B-format, so that has to happen between them.
int usage()
{
    std::fprintf (stderr,
                  "Usage: tessaphone-demo-scene generate OUT.wav\n"
                  "       tessaphone-demo-scene analyse CONVERTED-AMBIX.wav\n");
    return 2;
}

int generate (const juce::File& file)
{
    constexpr double rate = 48000.0;
    const auto scene = tessaphone::demo::synthesiseScene (rate);

    file.getParentDirectory().createDirectory();
    // JUCE opens an existing file for appending, so an old file has to go first or the new
    // recording would follow its data.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), rate, juce::AudioChannelSet::discreteChannels (8), 32, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::fprintf (stderr, "error: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    // The writer now owns the stream and deletes it, so the unique_ptr must let go. On the failure
    // path above, the unique_ptr still holds the stream and frees it.
    stream.release();
    writer->writeFromAudioSampleBuffer (scene, 0, scene.getNumSamples());

    std::printf ("Wrote %s: %.1f s of 8-channel A-format at 48 kHz, %d sources\n", file.getFullPathName().toRawUTF8(),
                 scene.getNumSamples() / rate, (int) tessaphone::demo::sources().size());
    return 0;
}

int analyse (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // The intensity estimate needs W, Y, Z and X, the first four ACN channels; files of higher
    // order carry more and are accepted.
    if (reader == nullptr || reader->numChannels < 4)
    {
        std::fprintf (stderr, "error: %s is not a readable B-format file\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::AudioBuffer<float> ambiX ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&ambiX, 0, ambiX.getNumSamples(), 0, true, true);

    const auto estimates = tessaphone::demo::estimateDirections (ambiX, reader->sampleRate);
    // Rows are paired by index, so the estimates have to come back in the order of sources().
    const auto& truth = tessaphone::demo::sources();

    std::printf ("%-28s %16s %16s %8s\n", "Source", "true az / el", "found az / el", "error");
    double worst = 0.0;
    for (size_t i = 0; i < estimates.size(); ++i)
    {
        std::printf ("%-28s %7.1f / %5.1f   %7.1f / %5.1f   %5.1f deg\n", truth[i].name, truth[i].azimuthDegrees,
                     truth[i].elevationDegrees, estimates[i].azimuthDegrees, estimates[i].elevationDegrees,
                     estimates[i].errorDegrees);
        worst = juce::jmax (worst, estimates[i].errorDegrees);
    }
    std::printf ("Largest direction error: %.1f degrees\n", worst);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 3)
        return usage();

    const juce::String mode (argv[1]);
    // An absolute argument is taken as it stands; a relative one is resolved against the working
    // directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));

    if (mode == "generate")
        return generate (file);
    if (mode == "analyse" || mode == "analyze")
        return analyse (file);
    return usage();
}
