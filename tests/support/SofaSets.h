// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EarMeasures.h"

#include <juce_core/juce_core.h>

#include <mysofa.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

// The installed default SOFA set read straight through libmysofa, for reference values that do
// not go through the code under test (the frontal response and the diffuse-field power), and
// copies of it spoilt in the ways a user's file can be.
namespace test
{
inline juce::File defaultSofaSet()
{
    for (const char* path : { "/usr/share/libmysofa/default.sofa", "/usr/local/share/libmysofa/default.sofa" })
        if (juce::File (path).existsAsFile())
            return juce::File (path);
    return {};
}

struct SofaReference
{
    bool loaded = false;
    double rate = 0.0;
    int length = 0;
    std::vector<float> frontLeft, frontRight;

    // Diffuse-field power per bin (both ears, averaged over the sphere), bins of `fftSize`.
    int fftSize = 0;
    std::vector<double> diffusePower;

    // |H(f)|^2 of the frontal measurement over the diffuse-field power, smoothed over a third
    // of an octave, in dB; ear 0 left.
    double equalisedFrontDb (int ear, double frequency) const
    {
        const auto& taps = ear == 0 ? frontLeft : frontRight;
        const auto bins = spectrumOf (taps.data(), (int) taps.size(), fftSize);
        const double binHz = rate / fftSize;
        std::vector<std::complex<double>> diffuse (diffusePower.size());
        for (size_t k = 0; k < diffuse.size(); ++k)
            diffuse[k] = std::sqrt (diffusePower[k]);
        return smoothedLevelDb (bins, binHz, frequency) - smoothedLevelDb (diffuse, binHz, frequency);
    }

    // Reads the set. The sphere is shared out by elevation rings: each ring stands for the band
    // of the sphere half-way to its neighbours, split evenly among its measurements.
    static SofaReference read (const juce::File& file)
    {
        SofaReference reference;
        int error = 0;
        MYSOFA_HRTF* hrtf = mysofa_load (file.getFullPathName().toRawUTF8(), &error);
        if (hrtf == nullptr)
            return reference;

        mysofa_tospherical (hrtf);
        const int m = (int) hrtf->M, n = (int) hrtf->N;
        reference.rate = hrtf->DataSamplingRate.values[0];
        reference.length = n;
        reference.fftSize = 8192;

        std::map<int, int> ringCount; // elevation in tenths of a degree -> measurements
        int front = 0;
        for (int i = 0; i < m; ++i)
        {
            const float* p = hrtf->SourcePosition.values + 3 * i;
            ringCount[(int) std::lround (p[1] * 10.0f)]++;
            const float* q = hrtf->SourcePosition.values + 3 * front;
            if (std::abs (p[1]) + std::abs (std::remainder (p[0], 360.0f)) < std::abs (q[1]) + std::abs (std::remainder (q[0], 360.0f)))
                front = i;
        }

        std::vector<int> rings;
        for (const auto& [elevation, count] : ringCount)
            rings.push_back (elevation);
        std::map<int, double> ringArea;
        for (size_t r = 0; r < rings.size(); ++r)
        {
            const double e = rings[r] / 10.0;
            const double below = r == 0 ? e - 0.5 * (rings[1] - rings[0]) / 10.0 : 0.5 * (e + rings[r - 1] / 10.0);
            const double above = r + 1 == rings.size() ? 90.0 : 0.5 * (e + rings[r + 1] / 10.0);
            ringArea[rings[r]] = std::sin (above * M_PI / 180.0) - std::sin (std::max (-90.0, below) * M_PI / 180.0);
        }

        double totalWeight = 0.0;
        reference.diffusePower.assign ((size_t) reference.fftSize / 2 + 1, 0.0);
        for (int i = 0; i < m; ++i)
        {
            const int ring = (int) std::lround (hrtf->SourcePosition.values[3 * i + 1] * 10.0f);
            const double weight = ringArea[ring] / ringCount[ring];
            totalWeight += weight;
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto bins = spectrumOf (hrtf->DataIR.values + ((size_t) i * 2 + (size_t) ear) * (size_t) n, n, reference.fftSize);
                for (size_t k = 0; k < bins.size(); ++k)
                    reference.diffusePower[k] += 0.5 * weight * std::norm (bins[k]);
            }
        }
        for (auto& p : reference.diffusePower)
            p /= totalWeight;

        const float* frontTaps = hrtf->DataIR.values + (size_t) front * 2 * (size_t) n;
        reference.frontLeft.assign (frontTaps, frontTaps + n);
        reference.frontRight.assign (frontTaps + n, frontTaps + 2 * n);
        reference.loaded = true;
        mysofa_free (hrtf);
        return reference;
    }
};
// A copy of the default set made unusable. spoil() returns false when the default set's layout
// does not allow making such a file.
struct SpoiltSofaSet
{
    const char* name;
    const char* expectedReason; // a phrase of the message that refuses it
    std::function<bool (juce::MemoryBlock&)> spoil;
};

inline bool replaceAll (juce::MemoryBlock& data, const void* from, const void* to, size_t size)
{
    bool found = false;
    auto* bytes = static_cast<char*> (data.getData());
    for (size_t i = 0; i + size <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, from, size) == 0)
        {
            std::memcpy (bytes + i, to, size);
            found = true;
        }
    return found;
}

// One measurement: the netCDF dimension M (its length is written at the end of the
// dimension's name) and every extent of 710, the default set's M, set to 1.
inline bool keepOneMeasurement (juce::MemoryBlock& data)
{
    const char* name = "variable.       710";
    const char* one = "variable.         1";
    const uint64_t measurements = 710, single = 1;
    return replaceAll (data, name, one, std::strlen (name)) && replaceAll (data, &measurements, &single, sizeof (uint64_t));
}

inline const std::vector<SpoiltSofaSet>& spoiltSofaSets()
{
    static const std::vector<SpoiltSofaSet> sets {
        { "truncated", "truncated", [] (juce::MemoryBlock& data) { data.setSize (data.getSize() / 2); return true; } },
        { "wrong convention", "SimpleFreeFieldHRIR",
          [] (juce::MemoryBlock& data) { return replaceAll (data, "SimpleFreeFieldHRIR", "SimpleFreeFieldHRTF", 19); } },
        { "one measurement", "1 measurement", keepOneMeasurement },
        { "not a SOFA file", "not a SOFA file", [] (juce::MemoryBlock& data) { data.replaceAll ("just some text\n", 15); return true; } },
    };
    return sets;
}

// Writes the spoilt copy into `folder`; an empty File when it cannot be made.
inline juce::File writeSpoiltSet (const SpoiltSofaSet& set, const juce::File& original, const juce::File& folder)
{
    juce::MemoryBlock data;
    if (! original.loadFileAsData (data) || ! set.spoil (data))
        return {};
    const auto file = folder.getChildFile (juce::String (set.name).replaceCharacter (' ', '-') + ".sofa");
    return file.replaceWithData (data.getData(), data.getSize()) ? file : juce::File();
}
// A SOFA file of the SimpleFreeFieldHRIR convention written from its netCDF description by
// ncgen (Debian's netcdf-bin): `measurements` of `taps` taps (a unit impulse) from straight
// ahead, each ear delayed by `delay` samples per measurement. Such a file passes libmysofa's own
// check whatever sizes it declares. An empty File when ncgen is missing or fails.
inline juce::File writeGeneratedSofa (const juce::File& folder, const juce::String& name, int measurements, int taps, int delay)
{
    const auto cdl = folder.getChildFile (name + ".cdl");
    const auto sofa = folder.getChildFile (name + ".sofa");
    {
        juce::FileOutputStream out (cdl);
        if (! out.openedOk())
            return {};
        out.setPosition (0);
        out.truncate();
        out << "netcdf generated {\ndimensions:\n I = 1 ;\n C = 3 ;\n R = 2 ;\n E = 1 ;\n N = " << taps << " ;\n M = " << measurements
            << " ;\nvariables:\n"
               " double ListenerPosition(I, C) ;\n  ListenerPosition:Type = \"cartesian\" ;\n  ListenerPosition:Units = \"metre\" ;\n"
               " double ReceiverPosition(R, C, I) ;\n  ReceiverPosition:Type = \"cartesian\" ;\n  ReceiverPosition:Units = \"metre\" ;\n"
               " double SourcePosition(M, C) ;\n  SourcePosition:Type = \"spherical\" ;\n  SourcePosition:Units = \"degree, degree, metre\" ;\n"
               " double EmitterPosition(E, C, I) ;\n  EmitterPosition:Type = \"cartesian\" ;\n  EmitterPosition:Units = \"metre\" ;\n"
               " double ListenerUp(I, C) ;\n double ListenerView(I, C) ;\n  ListenerView:Type = \"cartesian\" ;\n  ListenerView:Units = \"metre\" ;\n"
               " double Data.IR(M, R, N) ;\n double Data.SamplingRate(I) ;\n  Data.SamplingRate:Units = \"hertz\" ;\n double Data.Delay(M, R) ;\n"
               " :Conventions = \"SOFA\" ;\n :Version = \"1.0\" ;\n :SOFAConventions = \"SimpleFreeFieldHRIR\" ;\n"
               " :SOFAConventionsVersion = \"1.0\" ;\n :APIName = \"test\" ;\n :APIVersion = \"1.0\" ;\n :AuthorContact = \"\" ;\n"
               " :Comment = \"\" ;\n :DataType = \"FIR\" ;\n :License = \"none\" ;\n :Organization = \"\" ;\n"
               " :RoomType = \"free field\" ;\n :Title = \"\" ;\n :DateCreated = \"2026-01-01 00:00:00\" ;\n"
               " :DateModified = \"2026-01-01 00:00:00\" ;\n"
               "data:\n ListenerPosition = 0, 0, 0 ;\n ReceiverPosition = 0, 0.09, 0, 0, -0.09, 0 ;\n EmitterPosition = 0, 0, 0 ;\n"
               " ListenerUp = 0, 0, 1 ;\n ListenerView = 1, 0, 0 ;\n Data.SamplingRate = 48000 ;\n SourcePosition = ";
        for (int m = 0; m < measurements; ++m)
            out << (m > 0 ? ", " : "") << "0, 0, 1.2";
        out << " ;\n Data.IR = ";
        for (int i = 0; i < measurements * 2; ++i)
            for (int t = 0; t < taps; ++t)
                out << (i + t > 0 ? ", " : "") << (t == 0 ? "1" : "0");
        out << " ;\n Data.Delay = ";
        for (int i = 0; i < measurements * 2; ++i)
            out << (i > 0 ? ", " : "") << delay;
        out << " ;\n}\n";
    }

    juce::ChildProcess ncgen;
    if (! ncgen.start (juce::StringArray { "ncgen", "-k", "nc4", "-o", sofa.getFullPathName(), cdl.getFullPathName() }))
        return {};
    ncgen.readAllProcessOutput();
    cdl.deleteFile();
    return ncgen.getExitCode() == 0 && sofa.existsAsFile() ? sofa : juce::File();
}
} // namespace test
