// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterEvaluator.h"

#include "FftwBuffer.h"
#include "NearField.h"
#include "SphereGrid.h"
#include "SphericalHarmonics.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace tessaphone::filterdesign
{

namespace
{
using Complex = std::complex<double>;
// Measures a stored filter set by pushing simulated plane waves and point sources through it and
// comparing the result with ideal SN3D harmonics. The constructor prepares the direction grid, the
// capsule cosines and the target harmonics, which evaluate() then reads without changing.
// evaluate() picks a few FFT bins per 1/12-octave band, transforms the 64 responses, computes one
// set of figures per distinct bin and finally averages those figures into bands. Bins are handled
// once even when neighbouring bands share them, so the band loop looks them up by index.
// responseAt() computes the same matrices by direct summation and serves as an independent check
// of the FFT path.
constexpr int numCapsules = ArrayModel::numCapsules;
constexpr double degreesPerRadian = 180.0 / M_PI;
// Caps the cost of wide bands, because each bin needs a full array simulation. At 48 kHz the 1 kHz
// band alone spans 39 bins.
constexpr int maxBinsPerBand = 6;

// Sums over one frequency bin that the band figures are built from.
struct BinFigures
{
    std::array<double, 3> correlation {};
    // Keeps the sign that the magnitude in correlation loses: an output of exactly -t scores 1
    // there but -1 here.
    std::array<double, 3> inPhaseCorrelation {};
    std::array<double, 3> powerRatio {};
    std::array<double, 3> pointPowerRatio {};
    std::array<double, 3> noise {};
    // Left as a plain sum so that the band RMS can weight each direction of each bin equally.
    double squaredAngleSum = 0.0;
    double maxAngle = 0.0;
};

// Per order: <y, t> / (|y| |t|) and |y|^2 / |t|^2 over the rows of the order.
void compareWithTargets (const Eigen::MatrixXcd& output, const Eigen::MatrixXcd& target,
                         std::array<Complex, 3>* correlation, std::array<double, 3>& powerRatio)
{
    std::array<Complex, 3> cross {};
    std::array<double, 3> outputPower {}, targetPower {};
    for (int row = 0; row < numRows; ++row)
    {
        const auto order = static_cast<std::size_t> (rowOrder (row));
        // The target is the conjugated side, so the phase of the sum is the phase by which the
        // output leads the target.
        cross[order] += (output.row (row).array() * target.row (row).array().conjugate()).sum();
        outputPower[order] += output.row (row).squaredNorm();
        targetPower[order] += target.row (row).squaredNorm();
    }
    for (std::size_t n = 0; n < 3; ++n)
    {
        if (correlation)
            (*correlation)[n] = cross[n] / std::sqrt (outputPower[n] * targetPower[n]);
        powerRatio[n] = outputPower[n] / targetPower[n];
    }
}

} // namespace

// The initialisers depend on the member order in the class: cosines_ is computed from model_ and
// directions_, which must therefore be declared before it. The targets stay in SN3D, the
// normalisation of the stored filters, so levels compare without a factor per order.
FilterEvaluator::FilterEvaluator (int directions)
    : directions_ (fibonacciSphere (directions, 0.5)), cosines_ (model_.axisCosines (directions_)), targets_ (numRows, directions)
{
    for (int d = 0; d < directions; ++d)
    {
        const auto h = sn3dHarmonics (directions_ (0, d), directions_ (1, d), directions_ (2, d));
        for (int row = 0; row < numRows; ++row)
            targets_ (row, d) = h[static_cast<std::size_t> (rowAcn[row])];
    }
}

double FilterEvaluator::highestFrequency (int sampleRate)
{
    // At 44.1 kHz the limit is 19845 Hz; from 48 kHz upwards the 20 kHz cap applies.
    return std::min (20000.0, 0.45 * sampleRate);
}

std::vector<double> FilterEvaluator::bandCentres (int sampleRate)
{
    std::vector<double> centres;
    // Rounds up to the first centre not below 20 Hz: 12 log2(0.02) is about -67.7, so k starts at
    // -67 and the lowest centre is about 20.9 Hz.
    const int first = static_cast<int> (std::ceil (12.0 * std::log2 (lowestBandHz / 1000.0)));
    for (int k = first;; ++k)
    {
        // Computed from k each time instead of by repeated multiplication, so rounding errors do
        // not build up and k = 0 gives 1 kHz.
        const double centre = 1000.0 * std::pow (2.0, k / 12.0);
        if (centre > highestFrequency (sampleRate))
            break;
        centres.push_back (centre);
    }
    return centres;
}

std::vector<Eigen::MatrixXcd> FilterEvaluator::responseAt (const FilterSet& set, const std::vector<double>& frequencies)
{
    const int delay = modellingDelay (set.sampleRate());
    std::vector<Eigen::MatrixXcd> responses;
    for (double f : frequencies)
    {
        Eigen::MatrixXcd m (numRows, numCapsules);
        const double omega = 2.0 * M_PI * f / set.sampleRate();
        for (int q = 0; q < numCapsules; ++q)
            for (int row = 0; row < numRows; ++row)
            {
                const double* taps = set.channel (FilterSet::channelIndex (q, row));
                Complex sum = 0.0;
                // Counting time from the delay gives a tap at n = delay zero phase, the same
                // convention as the undelay factor in evaluate().
                for (int n = 0; n < set.length(); ++n)
                    sum += taps[n] * std::polar (1.0, -omega * (n - delay));
                m (row, q) = sum;
            }
        responses.push_back (m);
    }
    return responses;
}

SetEvaluation FilterEvaluator::evaluate (const FilterSet& set) const
{
    const int rate = set.sampleRate();
    const int length = set.length();
    const int delay = modellingDelay (rate);
    const double distance = referenceDistance (set.family());

    // Zero-padded FFT with bins no wider than 2 Hz.
    int fft = 1;
    // Both conditions must hold. At 48 kHz with 1024 taps, the length asks for 4096 but the bin
    // width asks for at least 24000 points, so the size becomes 32768 with bins of about 1.46 Hz.
    while (fft < 4 * length || static_cast<double> (rate) / fft > 2.0)
        fft *= 2;
    const int bins = fft / 2 + 1;
    const double binWidth = static_cast<double> (rate) / fft;

    // Bins of each band: those within its edges (at most a few, evenly spread), or the
    // nearest one for bands narrower than a bin.
    const std::vector<double> centres = bandCentres (rate);
    std::vector<std::vector<int>> bandBins;
    std::vector<int> usedBins;
    for (double centre : centres)
    {
        // The band edges lie half a band, a factor of 2^(1/24), either side of the centre.
        // Rounding inwards keeps the chosen bins inside the band.
        const int lo = static_cast<int> (std::ceil (centre * std::pow (2.0, -1.0 / 24.0) / binWidth));
        const int hi = std::min (bins - 1, static_cast<int> (std::floor (centre * std::pow (2.0, 1.0 / 24.0) / binWidth)));
        std::vector<int> chosen;
        if (hi < lo)
            chosen.push_back (static_cast<int> (std::lround (centre / binWidth)));
        else
        {
            // For 1 kHz at 48 kHz, lo = 664 and hi = 702, which gives bins 664, 672, 679, 687, 694
            // and 702. A single bin takes its own branch because the spacing divides by count - 1.
            const int count = std::min (maxBinsPerBand, hi - lo + 1);
            for (int i = 0; i < count; ++i)
                chosen.push_back (
                    count == 1 ? (lo + hi) / 2
                               : lo + static_cast<int> (std::lround (static_cast<double> (i) * (hi - lo) / (count - 1))));
        }
        usedBins.insert (usedBins.end(), chosen.begin(), chosen.end());
        bandBins.push_back (chosen);
    }
    // Neighbouring bands can pick the same bin. Sorting is needed both for unique() and for the
    // binary search in the band loop.
    std::sort (usedBins.begin(), usedBins.end());
    usedBins.erase (std::unique (usedBins.begin(), usedBins.end()), usedBins.end());

    // Spectra of the stored responses at the bins in use, delay removed.
    std::vector<Eigen::MatrixXcd> matrices (usedBins.size(), Eigen::MatrixXcd (numRows, numCapsules));
    {
        FftwBuffer<double> signalBuffer (static_cast<std::size_t> (fft));
        FftwBuffer<fftw_complex> spectrumBuffer (static_cast<std::size_t> (bins));
        double* signal = signalBuffer.data();
        fftw_complex* spectrum = spectrumBuffer.data();
        const fftw_plan plan = fftw_plan_dft_r2c_1d (fft, signal, spectrum, FFTW_ESTIMATE);
        if (! plan)
            throw std::runtime_error ("FFTW planning failed");
        for (int q = 0; q < numCapsules; ++q)
            for (int row = 0; row < numRows; ++row)
            {
                // Clears the whole buffer so that the samples after the taps are the zero padding.
                std::fill (signal, signal + fft, 0.0);
                std::copy (set.channel (FilterSet::channelIndex (q, row)),
                           set.channel (FilterSet::channelIndex (q, row)) + length, signal);
                fftw_execute (plan);
                for (std::size_t i = 0; i < usedBins.size(); ++i)
                {
                    const int k = usedBins[i];
                    // Advances the spectrum by the modelling delay. The forward FFT is unscaled,
                    // so the product equals the sum in responseAt() with no further factor.
                    const Complex undelay = std::polar (1.0, 2.0 * M_PI * static_cast<double> (k) * delay / fft);
                    matrices[i](row, q) = Complex (spectrum[k][0], spectrum[k][1]) * undelay;
                }
            }
        fftw_destroy_plan (plan);
    }

    // Figures of every bin in use.
    const Eigen::Index numDirections = directions_.cols();
    std::vector<BinFigures> figures (usedBins.size());
    for (std::size_t i = 0; i < usedBins.size(); ++i)
    {
        const double f = usedBins[i] * binWidth;
        const Eigen::MatrixXcd& m = matrices[i];
        BinFigures& fig = figures[i];

        // (rows x capsules) times (capsules x directions) gives one output per row and direction,
        // the same shape as targets_.
        const Eigen::MatrixXcd planeOutput = m * model_.planeWaveResponse (f, cosines_);
        const Eigen::MatrixXcd planeTarget = targets_.cast<Complex>();
        std::array<Complex, 3> correlation {};
        compareWithTargets (planeOutput, planeTarget, &correlation, fig.powerRatio);
        for (std::size_t n = 0; n < 3; ++n)
        {
            fig.correlation[n] = std::abs (correlation[n]);
            fig.inPhaseCorrelation[n] = correlation[n].real();
        }

        // Point source at the reference distance: the ideal output is the point-source
        // harmonics (with their near-field terms) after the set's near-field compensation.
        const Eigen::MatrixXcd pointOutput = m * model_.pointSourceResponse (f, distance, directions_);
        Eigen::MatrixXcd pointTarget = planeTarget;
        for (int row = 0; row < numRows; ++row)
        {
            const int order = rowOrder (row);
            // The two factors are inverses at equal distance, so the target matches the plane-wave
            // one to within rounding. The term divides by the frequency, which is nonzero here
            // because the bands start above 20 Hz.
            pointTarget.row (row) *= nearFieldTerm (order, f, distance) * nearFieldCompensation (order, f, distance);
        }
        compareWithTargets (pointOutput, pointTarget, nullptr, fig.pointPowerRatio);

        for (int row = 0; row < numRows; ++row)
        {
            const int order = rowOrder (row);
            // The squared norm is the output power for uncorrelated unit noise on each capsule.
            // The factor 2n + 1 turns SN3D power into N3D power, for example 5 (about 7 dB) for
            // order 2.
            const double gain = m.row (row).squaredNorm() * (2.0 * order + 1.0);
            fig.noise[static_cast<std::size_t> (order)] = std::max (fig.noise[static_cast<std::size_t> (order)], gain);
        }

        // Active intensity Re(conj(W) [X Y Z]) against the source direction.
        for (Eigen::Index d = 0; d < numDirections; ++d)
        {
            const Complex w = std::conj (planeOutput (0, d));
            // Rows 1, 2 and 3 hold Y, Z and X, so X is taken from row 3 to match the x, y, z order
            // of directions_.
            const Eigen::Vector3d intensity ((w * planeOutput (3, d)).real(), (w * planeOutput (1, d)).real(),
                                             (w * planeOutput (2, d)).real());
            // Rounding can push the dot product of two unit vectors just past 1, where acos would
            // return NaN.
            const double cosine = std::clamp (intensity.normalized().dot (directions_.col (d)), -1.0, 1.0);
            const double angle = std::acos (cosine) * degreesPerRadian;
            fig.squaredAngleSum += angle * angle;
            fig.maxAngle = std::max (fig.maxAngle, angle);
        }
    }

    SetEvaluation evaluation;
    evaluation.family = set.family();
    evaluation.sampleRate = rate;
    for (std::size_t b = 0; b < centres.size(); ++b)
    {
        BandMetrics band;
        band.frequency = centres[b];
        std::array<double, 3> power {}, pointPower {}, noise {};
        double squaredAngles = 0.0;
        const double count = static_cast<double> (bandBins[b].size());
        for (int k : bandBins[b])
        {
            // The search finds k itself, since usedBins is sorted and was built from these same
            // band lists.
            const auto i =
                static_cast<std::size_t> (std::lower_bound (usedBins.begin(), usedBins.end(), k) - usedBins.begin());
            const BinFigures& fig = figures[i];
            for (std::size_t n = 0; n < 3; ++n)
            {
                band.correlation[n] += fig.correlation[n] / count;
                band.inPhaseCorrelation[n] += fig.inPhaseCorrelation[n] / count;
                power[n] += fig.powerRatio[n] / count;
                pointPower[n] += fig.pointPowerRatio[n] / count;
                noise[n] += fig.noise[n] / count;
            }
            squaredAngles += fig.squaredAngleSum;
            band.directionMaxDegrees = std::max (band.directionMaxDegrees, fig.maxAngle);
        }
        for (std::size_t n = 0; n < 3; ++n)
        {
            // Powers are averaged before the logarithm. Ratios of 0.5 and 2 average to 1.25, or
            // about 0.97 dB, whereas averaging their decibel values would give 0 dB.
            band.levelDb[n] = 10.0 * std::log10 (power[n]);
            band.pointSourceLevelDb[n] = 10.0 * std::log10 (pointPower[n]);
            band.noiseDb[n] = 10.0 * std::log10 (noise[n]);
        }
        band.directionRmsDegrees = std::sqrt (squaredAngles / (count * static_cast<double> (numDirections)));
        evaluation.bands.push_back (band);
    }
    return evaluation;
}

} // namespace tessaphone::filterdesign
