// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterDesigner.h"

#include "FftwBuffer.h"
#include "NearField.h"
#include "SphereGrid.h"
#include "SphericalHarmonics.h"

#include <Eigen/Cholesky>
#include <fftw3.h>

#include <cmath>
#include <stdexcept>

namespace tessaphone::filterdesign
{

namespace
{
// Designs the FIR filters that turn eight capsule signals into eight B-format rows, for all
// families at one sample rate. The constructor tabulates what does not depend on frequency;
// solveBin() uses these tables to find regularised least-squares rows for one frequency.
// designRate() solves every bin once, equalises the bins above the aliasing frequency, then builds
// each family's spectra from the shared solutions and transforms them to windowed taps. Families
// differ in the reference distance and in which order 2 rows they take, so neither calls for a new
// solve per family.
constexpr int numCapsules = ArrayModel::numCapsules;
using Complex = std::complex<double>;
using Matrix8 = Eigen::Matrix<Complex, numCapsules, numCapsules>;
using Vector8 = Eigen::Matrix<Complex, numCapsules, 1>;

// Tikhonov parameter for a gain limit: beta = 1 / (2 x 10^(limit / 20)).
double regularisation (double limitDb)
{
    // A singular value s is inverted as s / (s^2 + beta^2), which peaks at 1 / (2 beta) when s =
    // beta, and that peak is the gain limit. For 20 dB, beta = 1 / (2 x 10) = 0.05.
    return 1.0 / (2.0 * std::pow (10.0, limitDb / 20.0));
}

// Raised-cosine weight of sample n within a fade of the given length (0 -> 1).
double fadeWeight (int n, int fadeLength)
{
    // The half-sample offset makes the fade symmetric: the weights of n and fadeLength - 1 - n add
    // up to one, and no sample is multiplied by exactly 0.
    return 0.5 - 0.5 * std::cos (M_PI * (n + 0.5) / fadeLength);
}

} // namespace

FilterDesigner::FilterDesigner (int gridPoints)
    : gridPoints_ (gridPoints)
{
    const Eigen::Matrix3Xd directions = fibonacciSphere (gridPoints);
    const Eigen::MatrixXd cosines = model_.axisCosines (directions);
    const auto n = static_cast<std::size_t> (gridPoints);
    // The tables are flat, with all directions of one capsule or row side by side (index q * n +
    // d), so the inner loops of solveBin() run over contiguous memory.
    cosines_.resize (numCapsules * n);
    gains_.resize (numCapsules * n);
    targets_.resize (numRows * n);
    for (int d = 0; d < gridPoints; ++d)
    {
        const auto column = static_cast<std::size_t> (d);
        for (int q = 0; q < numCapsules; ++q)
        {
            const double c = cosines (q, d);
            cosines_[static_cast<std::size_t> (q) * n + column] = c;
            gains_[static_cast<std::size_t> (q) * n + column] = model_.patternGain (c);
        }
        const auto harmonics = n3dHarmonics (directions (0, d), directions (1, d), directions (2, d));
        // The targets are N3D and in the filter set's row order; rowAcn maps a row to its ACN
        // index. designRate() converts the rows to SN3D later.
        for (int row = 0; row < numRows; ++row)
            targets_[static_cast<std::size_t> (row) * n + column] = harmonics[static_cast<std::size_t> (rowAcn[row])];
    }
}

// Smallest power of two that is at least four times the filter length: 1024 taps give 4096, 1025
// give 8192. The spare length leaves room for the response to decay before it wraps round.
int FilterDesigner::fftSize (int length)
{
    int size = 1;
    while (size < 4 * length)
        size *= 2;
    return size;
}

FilterDesigner::BinSolution FilterDesigner::solveBin (double frequency) const
{
    const auto n = static_cast<std::size_t> (gridPoints_);
    const double weight = 1.0 / gridPoints_; // equal weights summing to one
    const double kr = 2.0 * M_PI * frequency * model_.radius() / ArrayModel::speedOfSound;

    // Capsule responses H (capsules x directions), real and imaginary parts.
    std::vector<double> re (numCapsules * n), im (numCapsules * n);
    for (std::size_t i = 0; i < numCapsules * n; ++i)
    {
        // The same model as ArrayModel::planeWaveResponse(), split into real and imaginary parts;
        // a change to one has to be made in the other.
        const double phase = kr * cosines_[i];
        re[i] = gains_[i] * std::cos (phase);
        im[i] = gains_[i] * std::sin (phase);
    }

    // A = H W H^H (Hermitian) and, per row, c_j = sum_d w t_j(d) H(:, d) = conj(b_j).
    Matrix8 a;
    for (int p = 0; p < numCapsules; ++p)
    {
        const double* rp = &re[static_cast<std::size_t> (p) * n];
        const double* ip = &im[static_cast<std::size_t> (p) * n];
        // Only the upper triangle is summed; the lower one is its conjugate, which saves almost
        // half of the work.
        for (int q = p; q < numCapsules; ++q)
        {
            const double* rq = &re[static_cast<std::size_t> (q) * n];
            const double* iq = &im[static_cast<std::size_t> (q) * n];
            double sumRe = 0.0, sumIm = 0.0;
            for (std::size_t d = 0; d < n; ++d)
            {
                // Real and imaginary part of H(p, d) times the conjugate of H(q, d).
                sumRe += rp[d] * rq[d] + ip[d] * iq[d];
                sumIm += ip[d] * rq[d] - rp[d] * iq[d];
            }
            a (p, q) = Complex (weight * sumRe, weight * sumIm);
            a (q, p) = std::conj (a (p, q));
        }
    }
    std::array<Vector8, numRows> c;
    for (int row = 0; row < numRows; ++row)
    {
        const double* t = &targets_[static_cast<std::size_t> (row) * n];
        for (int q = 0; q < numCapsules; ++q)
        {
            const double* rq = &re[static_cast<std::size_t> (q) * n];
            const double* iq = &im[static_cast<std::size_t> (q) * n];
            double sumRe = 0.0, sumIm = 0.0;
            for (std::size_t d = 0; d < n; ++d)
            {
                // The targets are real, so they scale both parts and need no conjugate.
                sumRe += t[d] * rq[d];
                sumIm += t[d] * iq[d];
            }
            c[static_cast<std::size_t> (row)](q) = Complex (weight * sumRe, weight * sumIm);
        }
    }

    // m_j = b_j^T (A + beta^2 I)^-1; as A is Hermitian, conj(m_j)^T = (A + beta^2 I)^-1 c_j.
    auto solveRows = [&] (double limitDb, int firstRow, int lastRow, RowVector* rowsOut, double* powerOut) {
        const double beta = regularisation (limitDb);
        // The added diagonal makes the matrix positive definite, as the Cholesky factorisation
        // requires. A alone is not enough: at 0 Hz all phases vanish and the responses a + (1 - a)
        // cos span just four dimensions, so the 8 x 8 matrix is singular. One factorisation serves
        // all rows that share a limit.
        const Eigen::LLT<Matrix8> llt (a + beta * beta * Matrix8::Identity());
        for (int row = firstRow; row <= lastRow; ++row)
        {
            const Vector8 x = llt.solve (c[static_cast<std::size_t> (row)]);
            // The output arrays start at firstRow, so callers pass a pointer to the element for
            // that row and not to the start of an eight-row array.
            RowVector& m = rowsOut[row - firstRow];
            for (int q = 0; q < numCapsules; ++q)
                m[static_cast<std::size_t> (q)] = std::conj (x (q));
            // Diffuse-field power m A m^H.
            double power = 0.0;
            // Uses A without the regularisation, since this is the power the row really delivers;
            // designRate() needs it for equalisation.
            for (int p = 0; p < numCapsules; ++p)
                for (int q = 0; q < numCapsules; ++q)
                    power +=
                        std::real (m[static_cast<std::size_t> (p)] * a (p, q) * std::conj (m[static_cast<std::size_t> (q)]));
            powerOut[row - firstRow] = power;
        }
    };

    BinSolution solution;
    // Rows 0-3 share the limit of row 0, and rows 4-7 that of row 4. Low-noise sets have their own
    // solution for rows 4-7 alone, as designRate() takes their first four rows from the common
    // ones.
    solveRows (rowGainLimitDb (Family::Type1, 0), 0, 3, &solution.rows[0], &solution.power[0]);
    solveRows (rowGainLimitDb (Family::Type1, 4), 4, 7, &solution.rows[4], &solution.power[4]);
    solveRows (rowGainLimitDb (Family::Type1LN, 4), 4, 7, &solution.lowNoiseRows[0], &solution.lowNoisePower[0]);
    return solution;
}

std::vector<FilterSet> FilterDesigner::designRate (int sampleRate) const
{
    const int length = filterLength (sampleRate);
    const int fft = fftSize (length);
    const int bins = fft / 2 + 1;
    const int delay = modellingDelay (sampleRate);
    const double aliasing = model_.aliasingFrequency();

    // Least-squares rows per bin, diffuse-field equalised above the aliasing frequency.
    const BinSolution reference = solveBin (aliasing);
    std::vector<BinSolution> solutions (static_cast<std::size_t> (bins));
    for (int k = 0; k < bins; ++k)
    {
        const double frequency = static_cast<double> (k) * sampleRate / fft;
        BinSolution s = solveBin (frequency);
        // Above this frequency the least-squares match breaks down, so just the diffuse-field
        // level is held.
        if (frequency > aliasing)
        {
            for (int row = 0; row < numRows; ++row)
            {
                const double scale =
                    std::sqrt (reference.power[static_cast<std::size_t> (row)] / s.power[static_cast<std::size_t> (row)]);
                for (auto& v : s.rows[static_cast<std::size_t> (row)])
                    v *= scale;
            }
            for (int i = 0; i < 4; ++i)
            {
                // The low-noise rows have a different power and so need their own reference.
                const double scale = std::sqrt (reference.lowNoisePower[static_cast<std::size_t> (i)] / s.lowNoisePower[static_cast<std::size_t> (i)]);
                for (auto& v : s.lowNoiseRows[static_cast<std::size_t> (i)])
                    v *= scale;
            }
        }
        solutions[static_cast<std::size_t> (k)] = s;
    }

    FftwBuffer<fftw_complex> spectrumBuffer (static_cast<std::size_t> (bins));
    FftwBuffer<double> signalBuffer (static_cast<std::size_t> (fft));
    fftw_complex* spectrum = spectrumBuffer.data();
    double* signal = signalBuffer.data();
    // The plan is tied to these two buffers, which must outlive it. FFTW_ESTIMATE plans without
    // running trial transforms.
    const fftw_plan inverse = fftw_plan_dft_c2r_1d (fft, spectrum, signal, FFTW_ESTIMATE);
    if (! inverse)
        throw std::runtime_error ("FFTW planning failed");

    // At 48 kHz the fades are 48 and 96 samples long, at 44.1 kHz 44 and 88.
    const int fadeIn = static_cast<int> (std::lround (0.001 * sampleRate));
    const int fadeOut = static_cast<int> (std::lround (0.002 * sampleRate));

    std::vector<FilterSet> sets;
    for (Family family : allFamilies)
    {
        FilterSet set (family, sampleRate, length);
        const double distance = referenceDistance (family);
        for (int row = 0; row < numRows; ++row)
        {
            const int order = rowOrder (row);
            const bool lowNoiseRow = isLowNoise (family) && row >= 4;
            for (int q = 0; q < numCapsules; ++q)
            {
                // The whole spectrum is written again for each filter, because a complex-to-real
                // transform may destroy its input.
                for (int k = 0; k < bins; ++k)
                {
                    const BinSolution& s = solutions[static_cast<std::size_t> (k)];
                    const Complex m =
                        lowNoiseRow ? s.lowNoiseRows[static_cast<std::size_t> (row - 4)][static_cast<std::size_t> (q)]
                                    : s.rows[static_cast<std::size_t> (row)][static_cast<std::size_t> (q)];
                    const double frequency = static_cast<double> (k) * sampleRate / fft;
                    // A linear phase that shifts the response later by delay samples. Without it,
                    // the part before time zero would wrap to the end of the FFT block and be cut
                    // off with everything past length.
                    const double delayPhase = -2.0 * M_PI * static_cast<double> (k) * delay / fft;
                    // Dividing by the N3D/SN3D ratio turns rows solved for N3D targets into SN3D
                    // output. The near-field term brings in the family's reference distance.
                    Complex value = m / n3dFromSn3d (order) * nearFieldCompensation (order, frequency, distance) * std::polar (1.0, delayPhase);
                    // The bins at 0 Hz and half the sample rate must be real for a real signal.
                    // fft is even, so the last bin is exactly half the rate.
                    if (k == 0 || k == bins - 1)
                        value = value.real();
                    spectrum[k][0] = value.real();
                    spectrum[k][1] = value.imag();
                }
                fftw_execute (inverse);
                double* taps = set.channel (FilterSet::channelIndex (q, row));
                for (int i = 0; i < length; ++i)
                {
                    // FFTW does not normalise, so the inverse has to be divided by the FFT size.
                    double gain = 1.0 / fft;
                    if (i < fadeIn)
                        gain *= fadeWeight (i, fadeIn);
                    if (i >= length - fadeOut)
                        gain *= fadeWeight (length - 1 - i, fadeOut);
                    taps[i] = signal[i] * gain;
                }
            }
        }
        sets.push_back (std::move (set));
    }
    fftw_destroy_plan (inverse);
    return sets;
}

} // namespace tessaphone::filterdesign
