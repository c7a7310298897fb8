// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralDesign.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <complex>
#include <vector>

namespace tessaphone
{
namespace
{
using Complex = std::complex<double>;

// Real spherical harmonics up to second order at a unit vector, ACN order, SN3D.
Eigen::VectorXd harmonics (const HrtfSet::Direction& d, int channels)
{
    const double s3 = std::sqrt (3.0);
    const double all[9] = { 1.0,
                            d.y,
                            d.z,
                            d.x,
                            s3 * d.x * d.y,
                            s3 * d.y * d.z,
                            0.5 * (3.0 * d.z * d.z - 1.0),
                            s3 * d.x * d.z,
                            0.5 * s3 * (d.x * d.x - d.y * d.y) };
    Eigen::VectorXd y (channels);
    for (int i = 0; i < channels; ++i)
        y[i] = all[i];
    return y;
}

// Each measurement's share of the sphere: the points of an even (Fibonacci) lattice nearest
// to it. Lattice points farther from every measurement than a few grid spacings lie in a
// hole of the grid and count for none. Normalised to a sum of 1.
std::vector<double> quadratureWeights (const HrtfSet& set)
{
    const int m = set.getNumMeasurements();
    auto direction = [&set] (int i) {
        const auto& d = set.getDirection (i);
        return Eigen::Vector3d (d.x, d.y, d.z);
    };

    // Typical spacing: the median angle to the nearest other measurement.
    std::vector<double> nearest ((size_t) m);
    for (int i = 0; i < m; ++i)
    {
        double best = -1.0;
        for (int j = 0; j < m; ++j)
            if (j != i)
                best = std::max (best, direction (i).dot (direction (j)));
        nearest[(size_t) i] = std::acos (std::clamp (best, -1.0, 1.0));
    }
    std::nth_element (nearest.begin(), nearest.begin() + m / 2, nearest.end());
    const double spacing = std::max (nearest[(size_t) m / 2], 1.0 * M_PI / 180.0);
    const double reach = std::cos (std::min (M_PI, 3.0 * spacing));

    constexpr int latticePoints = 6000;
    const double golden = M_PI * (3.0 - std::sqrt (5.0));
    std::vector<double> weights ((size_t) m, 0.0);
    for (int q = 0; q < latticePoints; ++q)
    {
        const double z = 1.0 - (2.0 * q + 1.0) / latticePoints;
        const double radius = std::sqrt (1.0 - z * z);
        const Eigen::Vector3d point (radius * std::cos (golden * q), radius * std::sin (golden * q), z);

        int best = 0;
        double bestDot = -2.0;
        for (int i = 0; i < m; ++i)
        {
            const double dot = direction (i).dot (point);
            if (dot > bestDot)
            {
                bestDot = dot;
                best = i;
            }
        }
        if (bestDot >= reach)
            weights[(size_t) best] += 1.0;
    }

    double sum = 0.0;
    for (double w : weights)
        sum += w;
    for (auto& w : weights)
        w /= sum;
    return weights;
}

// Index of the first tap at or above a tenth of the response's peak.
int onsetOf (const float* taps, int length)
{
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::max (peak, std::abs (taps[i]));
    for (int i = 0; i < length; ++i)
        if (std::abs (taps[i]) >= 0.1f * peak && peak > 0.0f)
            return i;
    return length;
}

// Power spectrum smoothed over a third of an octave around each bin.
std::vector<double> smoothedThirdOctave (const std::vector<double>& power, double binHz)
{
    const size_t bins = power.size();
    std::vector<double> prefix (bins + 1, 0.0);
    for (size_t k = 0; k < bins; ++k)
        prefix[k + 1] = prefix[k] + power[k];

    std::vector<double> smoothed (bins);
    const double halfBand = std::pow (2.0, 1.0 / 6.0);
    for (size_t k = 0; k < bins; ++k)
    {
        const double f = std::max ((double) k, 1.0) * binHz;
        const auto low = (size_t) std::clamp ((long) std::floor (f / halfBand / binHz), 0L, (long) k);
        const auto high = (size_t) std::clamp ((long) std::ceil (f * halfBand / binHz), (long) k, (long) bins - 1);
        smoothed[k] = (prefix[high + 1] - prefix[low]) / (double) (high + 1 - low);
    }
    return smoothed;
}
// The minimum-phase response with the given magnitudes (bins 0 to size / 2), through the
// folded real cepstrum.
std::vector<Complex> minimumPhase (const std::vector<double>& magnitudes, int size, Eigen::FFT<double>& fft)
{
    std::vector<Complex> logSpectrum (magnitudes.size());
    for (size_t k = 0; k < magnitudes.size(); ++k)
        logSpectrum[k] = std::log (std::max (magnitudes[k], 1.0e-12));

    std::vector<double> cepstrum;
    fft.inv (cepstrum, logSpectrum, size);
    for (int n = 1; n < size / 2; ++n)
        cepstrum[(size_t) n] *= 2.0;
    for (int n = size / 2 + 1; n < size; ++n)
        cepstrum[(size_t) n] = 0.0;

    std::vector<Complex> folded;
    fft.fwd (folded, cepstrum);
    std::vector<Complex> result (magnitudes.size());
    for (size_t k = 0; k < result.size(); ++k)
        result[k] = std::exp (folded[k]);
    return result;
}
// Where a plane wave from straight ahead peaks in the rendered ears: the mean of the two ears'
// peaks (largest magnitude), each placed between samples by the parabola through its
// neighbours. That is the delay the rendered audio has, whatever the fit made of the onset.
double frontalPeak (const BinauralFilters& filters)
{
    const int channels = filters.numInputs();
    const auto gains = harmonics ({ 1.0, 0.0, 0.0 }, channels);
    const int taps = filters.responses.getNumSamples();
    std::vector<double> ear ((size_t) taps);
    double sum = 0.0;
    for (int e = 0; e < 2; ++e)
    {
        std::fill (ear.begin(), ear.end(), 0.0);
        for (int c = 0; c < channels; ++c)
        {
            const float* response = filters.responses.getReadPointer (2 * c + e);
            for (int t = 0; t < taps; ++t)
                ear[(size_t) t] += gains[c] * response[t];
        }

        int peak = 0;
        for (int t = 1; t < taps; ++t)
            if (std::abs (ear[(size_t) t]) > std::abs (ear[(size_t) peak]))
                peak = t;

        double offset = 0.0;
        if (peak > 0 && peak + 1 < taps)
        {
            const double a = std::abs (ear[(size_t) peak - 1]), b = std::abs (ear[(size_t) peak]), c = std::abs (ear[(size_t) peak + 1]);
            const double curve = a - 2.0 * b + c;
            if (curve < 0.0)
                offset = std::clamp (0.5 * (a - c) / curve, -0.5, 0.5);
        }
        sum += peak + offset;
    }
    return 0.5 * sum;
}
} // namespace

juce::Result BinauralDesign::design (const HrtfSet& set, int order, BinauralFilters& filters)
{
    try
    {
        return designFilters (set, order, filters);
    }
    catch (const std::bad_alloc&)
    {
        filters = BinauralFilters();
        return juce::Result::fail ("the set in " + set.getFile().getFullPathName() + " is too large to design a decoder from");
    }
    catch (const std::exception& e)
    {
        filters = BinauralFilters();
        return juce::Result::fail ("no decoder could be designed from " + set.getFile().getFullPathName() + " (" + juce::String (e.what()) + ")");
    }
}

juce::Result BinauralDesign::designFilters (const HrtfSet& set, int order, BinauralFilters& filters)
{
    filters = BinauralFilters();
    if (order < 1 || order > 2)
        return juce::Result::fail ("binaural decoders are designed for first or second order");

    const int channels = (order + 1) * (order + 1);
    const int m = set.getNumMeasurements();
    const double rate = set.getSampleRate();
    if (m < channels)
        return juce::Result::fail ("too few measurements in " + set.getFile().getFullPathName());

    // Weighted, regularised least squares: P maps the targets at the measurements to the
    // spherical-harmonic coefficients of the fit.
    const auto weights = quadratureWeights (set);
    Eigen::MatrixXd y (m, channels);
    for (int i = 0; i < m; ++i)
        y.row (i) = harmonics (set.getDirection (i), channels).transpose();

    const Eigen::VectorXd w = Eigen::Map<const Eigen::VectorXd> (weights.data(), m);
    const Eigen::MatrixXd gram = y.transpose() * w.asDiagonal() * y;

    // The diffuse field's own Gram matrix (SN3D): diag (1, 1/3 x 3, 1/5 x 5). A grid that
    // leaves out too much of the sphere has a Gram matrix far from it.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> spectrum (gram);
    const double smallest = spectrum.eigenvalues().minCoeff();
    const double expectedSmallest = 1.0 / (2.0 * order + 1.0);
    if (! (smallest > 0.1 * expectedSmallest))
        return juce::Result::fail ("the measurements in " + set.getFile().getFullPathName()
                                   + " do not cover enough of the sphere for an order-" + juce::String (order) + " decoder");

    const double lambda = 1.0e-3 * gram.trace() / channels;
    const Eigen::MatrixXd solve =
        (gram + lambda * Eigen::MatrixXd::Identity (channels, channels)).ldlt().solve (y.transpose() * w.asDiagonal());

    // The fit runs on responses that start at the earliest onset (a few taps kept before it):
    // the phase that the magnitude fit carries on from bin to bin then belongs to the sound,
    // not to a common delay, and the high band's response centres on the onset. A delay added
    // at the end makes what comes before the onset causal.
    const int length = set.getLength();
    int onset = length;
    for (int i = 0; i < m; ++i)
        for (int e = 0; e < 2; ++e)
            onset = std::min (onset, onsetOf (set.getResponse (i, e), length));
    const int guard = (int) std::lround (0.0002 * rate);
    const int trim = std::max (0, onset - guard);
    const int delay = (int) std::lround (preRingSeconds * rate);

    // Room for the equalisation's low-frequency response and the fit's spread.
    const int fftSize = (int) juce::nextPowerOfTwo (std::max ((int) std::ceil (designSeconds * rate), 2 * (length - trim)));
    const int bins = fftSize / 2 + 1;

    // The fit holds every measurement's spectrum for both ears at once.
    const auto designBytes = (std::int64_t) 2 * m * bins * (std::int64_t) sizeof (Complex);
    if (designBytes > maximumDesignBytes)
        return juce::Result::fail ("the set in " + set.getFile().getFullPathName() + " is too large to design a decoder from ("
                                   + juce::String (m) + " measurements of " + juce::String (bins) + " bins would take "
                                   + juce::String (designBytes >> 20) + " MiB)");
    const double binHz = rate / fftSize;

    Eigen::FFT<double> fft;
    fft.SetFlag (Eigen::FFT<double>::HalfSpectrum);

    // Targets: [ear] (measurement, bin), a bin's values contiguous.
    std::vector<Eigen::MatrixXcd> targets (2, Eigen::MatrixXcd (m, bins));
    {
        std::vector<double> time ((size_t) fftSize);
        std::vector<Complex> responseBins ((size_t) bins);
        for (int i = 0; i < m; ++i)
            for (int e = 0; e < 2; ++e)
            {
                std::fill (time.begin(), time.end(), 0.0);
                const float* taps = set.getResponse (i, e);
                for (int t = trim; t < length; ++t)
                    time[(size_t) (t - trim)] = taps[t];
                fft.fwd (responseBins, time);
                for (int k = 0; k < bins; ++k)
                    targets[(size_t) e](i, k) = responseBins[(size_t) k];
            }
    }

    // Diffuse-field equalisation: the set's diffuse-field power, both ears, divided out. Held
    // below 100 Hz and near the top, where measurements carry little, and kept within
    // +-30 dB of its mid-band value.
    {
        std::vector<double> power ((size_t) bins, 0.0);
        for (int k = 0; k < bins; ++k)
            for (int e = 0; e < 2; ++e)
                power[(size_t) k] += 0.5 * w.dot (targets[(size_t) e].col (k).cwiseAbs2());
        auto smoothed = smoothedThirdOctave (power, binHz);

        const int lowBin = std::max (1, (int) std::lround (100.0 / binHz));
        const int highBin = std::min (bins - 1, (int) std::lround (std::min (18000.0, 0.85 * rate / 2.0) / binHz));
        for (int k = 0; k < lowBin; ++k)
            smoothed[(size_t) k] = smoothed[(size_t) lowBin];
        for (int k = highBin + 1; k < bins; ++k)
            smoothed[(size_t) k] = smoothed[(size_t) highBin];

        double midBand = 0.0;
        int count = 0;
        for (int k = (int) (500.0 / binHz); k <= (int) (2000.0 / binHz) && k < bins; ++k, ++count)
            midBand += smoothed[(size_t) k];
        midBand /= std::max (1, count);
        if (! (midBand > 0.0))
            return juce::Result::fail ("the responses in " + set.getFile().getFullPathName() + " are silent");

        std::vector<double> gains ((size_t) bins);
        for (int k = 0; k < bins; ++k)
            gains[(size_t) k] = 1.0 / std::sqrt (std::clamp (smoothed[(size_t) k], midBand * 1.0e-3, midBand * 1.0e3));

        // Minimum phase, so that the equalised responses stay causal.
        const auto equaliser = minimumPhase (gains, fftSize, fft);
        for (int k = 0; k < bins; ++k)
            for (int e = 0; e < 2; ++e)
                targets[(size_t) e].col (k) *= equaliser[(size_t) k];
    }

    // Least squares below the crossover; above it magnitude least squares, with the phases
    // carried on from the previous bin's fit.
    const double crossover = crossoverHz * (order + 1) / 3.0;
    std::vector<Eigen::MatrixXcd> coefficients (2, Eigen::MatrixXcd (channels, bins)); // [ear] (channel, bin)
    const Eigen::MatrixXcd solveComplex = solve.cast<Complex>();
    const Eigen::MatrixXcd yComplex = y.cast<Complex>();
    for (int e = 0; e < 2; ++e)
    {
        const auto& h = targets[(size_t) e];
        auto& d = coefficients[(size_t) e];
        for (int k = 0; k < bins; ++k)
        {
            const Eigen::VectorXcd target = h.col (k);
            if (k == 0 || k * binHz < crossover)
            {
                d.col (k) = solveComplex * target;
                continue;
            }

            const Eigen::VectorXcd previous = yComplex * d.col (k - 1);
            Eigen::VectorXcd phased (m);
            for (int i = 0; i < m; ++i)
                phased[i] = std::polar (std::abs (target[i]), std::arg (previous[i]));
            d.col (k) = solveComplex * phased;
        }
    }

    // Diffuse-field covariance constraint. Per bin, the 2 x 2 covariance of the ears in a
    // diffuse field as rendered, D G D^H with G the harmonics' Gram matrix over the grid, is
    // brought to the set's own: above coherenceFromHz in full, by the mixing of the ears that
    // changes them least (Cholesky factors Lx, Ly of the two, M = Ly V U^H Lx^-1 with
    // U S V^H = Lx^H Ly); below it only the ears' powers (their diagonal).
    const Eigen::MatrixXcd gramComplex = gram.cast<Complex>();
    const Eigen::VectorXcd weightsComplex = w.cast<Complex>();
    for (int k = 1; k < bins; ++k)
    {
        Eigen::MatrixXcd rendered (2, channels), measured (2, m);
        for (int e = 0; e < 2; ++e)
        {
            rendered.row (e) = coefficients[(size_t) e].col (k).transpose();
            measured.row (e) = targets[(size_t) e].col (k).transpose();
        }
        const Eigen::Matrix2cd renderedCovariance = rendered * gramComplex * rendered.adjoint();
        const Eigen::Matrix2cd targetCovariance = measured * weightsComplex.asDiagonal() * measured.adjoint();

        Eigen::Matrix2cd mixing = Eigen::Matrix2cd::Zero();
        bool mixed = false;
        if (k * binHz >= coherenceFromHz)
        {
            const Eigen::LLT<Eigen::Matrix2cd> kx (renderedCovariance), ky (targetCovariance);
            if (kx.info() == Eigen::Success && ky.info() == Eigen::Success)
            {
                const Eigen::Matrix2cd lx = kx.matrixL(), ly = ky.matrixL();
                const Eigen::JacobiSVD<Eigen::Matrix2cd> svd (lx.adjoint() * ly, Eigen::ComputeFullU | Eigen::ComputeFullV);
                mixing = ly * svd.matrixV() * svd.matrixU().adjoint() * lx.inverse();
                mixed = mixing.allFinite();
            }
        }
        if (! mixed)
        {
            mixing.setZero();
            for (int e = 0; e < 2; ++e)
            {
                const double r = renderedCovariance (e, e).real(), t = targetCovariance (e, e).real();
                mixing (e, e) = r > 0.0 && t > 0.0 ? std::sqrt (t / r) : 1.0;
            }
        }

        const Eigen::MatrixXcd corrected = mixing * rendered;
        for (int e = 0; e < 2; ++e)
            coefficients[(size_t) e].col (k) = corrected.row (e).transpose();
    }

    // Back to taps, delayed so that what the fit spreads before the onset is kept; cut to
    // responseSeconds with the last quarter faded out.
    for (int k = 0; k < bins; ++k)
    {
        const Complex shift = std::polar (1.0, -2.0 * M_PI * k * delay / fftSize);
        coefficients[0].col (k) *= shift;
        coefficients[1].col (k) *= shift;
    }

    filters.order = order;
    filters.sampleRate = rate;
    // A set of longer responses keeps them whole: the faded quarter comes after their end.
    const int ownLength = length - trim + delay;
    const int taps = std::min (fftSize, std::max ((int) std::lround (responseSeconds * rate), ownLength + ownLength / 3 + 1));
    filters.responses.setSize (2 * channels, taps);

    const int fade = taps / 4;
    std::vector<Complex> spectrumBins ((size_t) bins);
    std::vector<double> time;
    for (int c = 0; c < channels; ++c)
        for (int e = 0; e < 2; ++e)
        {
            for (int k = 0; k < bins; ++k)
                spectrumBins[(size_t) k] = coefficients[(size_t) e](c, k);
            spectrumBins[0] = spectrumBins[0].real();
            spectrumBins[(size_t) bins - 1] = spectrumBins[(size_t) bins - 1].real();
            fft.inv (time, spectrumBins, fftSize);

            float* out = filters.responses.getWritePointer (2 * c + e);
            for (int t = 0; t < taps; ++t)
            {
                double gain = 1.0;
                if (t >= taps - fade)
                    gain = 0.5 + 0.5 * std::cos (M_PI * (t - (taps - fade) + 1) / (double) (fade + 1));
                out[t] = (float) (time[(size_t) t] * gain);
            }
        }

    for (int ch = 0; ch < filters.responses.getNumChannels(); ++ch)
        for (int t = 0; t < taps; ++t)
            if (! std::isfinite (filters.responses.getSample (ch, t)))
            {
                filters = BinauralFilters();
                return juce::Result::fail ("the design from " + set.getFile().getFullPathName() + " did not converge");
            }

    filters.delay = frontalPeak (filters);
    return juce::Result::ok();
}
} // namespace tessaphone
