/*
 * Cuts a path into dashes: DashPath hands it to a TDasher, whose Run walks the elements figure by
 * figure and passes each line or cubic to Segment. Segment measures the segment along chords,
 * spends the length left in the current pattern entry (FLeft of entry FIndex) and calls Toggle at
 * each boundary. Parts between boundaries are cut exactly with PartOf and gathered as pieces,
 * which EndFigure writes out as open figures. SetUp must run first; each StartFigure restarts the
 * pattern from what it found.
 */
#include "pdf/render/PDFDashPath.h"

#include "pdf/render/PDFCoverage.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// A line uses P0 and P3 only.
struct TSegment {
    bool Curve = false;
    QPointF P0, P1, P2, P3;
};

QPointF Between(const QPointF& a, const QPointF& b, qreal t)
{
    return a + (b - a) * t;
}

// The curve's polar form: with a = b = c it is the point at that parameter,
// and the control points of the part from t0 to t1 are its values at
// (t0, t0, t0), (t0, t0, t1), (t0, t1, t1) and (t1, t1, t1).
QPointF Blossom(const TSegment& s, qreal a, qreal b, qreal c)
{
    // Each round interpolates at its own parameter; the form is symmetric, so swapping a, b and c
    // gives the same point.
    const QPointF q0 = Between(s.P0, s.P1, a), q1 = Between(s.P1, s.P2, a), q2 = Between(s.P2, s.P3, a);
    return Between(Between(q0, q1, b), Between(q1, q2, b), c);
}

QPointF PointAt(const TSegment& s, qreal t)
{
    return s.Curve ? Blossom(s, t, t, t) : Between(s.P0, s.P3, t);
}

TSegment PartOf(const TSegment& s, qreal t0, qreal t1)
{
    TSegment part;
    part.Curve = s.Curve;
    if (!s.Curve) {
        part.P0 = PointAt(s, t0);
        part.P3 = PointAt(s, t1);
        return part;
    }
    // For example, t0 = 0 and t1 = 1 give back P0 to P3: (0, 0, 1) interpolates at 0 twice,
    // leaving P0 and P1, then goes all the way to P1.
    part.P0 = Blossom(s, t0, t0, t0);
    part.P1 = Blossom(s, t0, t0, t1);
    part.P2 = Blossom(s, t0, t1, t1);
    part.P3 = Blossom(s, t1, t1, t1);
    return part;
}

// The direction of travel at t, for dots; along x when the segment has none.
QPointF DirectionAt(const TSegment& s, qreal t)
{
    QPointF d = s.P3 - s.P0;
    if (s.Curve) {
        const qreal u = 1 - t;
        // The cubic's derivative over 3, which the normalising below makes no matter; it is zero
        // at t = 0 when P1 == P0, and then the chord stands in.
        const QPointF tangent = (s.P1 - s.P0) * (u * u) + (s.P2 - s.P1) * (2 * u * t) + (s.P3 - s.P2) * (t * t);
        if (tangent.x() != 0 || tangent.y() != 0)
            d = tangent;
    }
    const qreal length = std::hypot(d.x(), d.y());
    return length > 0 && std::isfinite(length) ? d / length : QPointF(1, 0);
}

int StepsFor(const TSegment& s, qreal tolerance)
{
    return s.Curve ? CurveFlatteningSteps(s.P0.x(), s.P0.y(), s.P1.x(), s.P1.y(), s.P2.x(), s.P2.y(), s.P3.x(),
                                          s.P3.y(), tolerance)
                   : 1;
}

struct TPiece {
    QPointF Start;
    std::vector<TSegment> Segments;
};

class TDasher {
public:
    TDasher(const TPDFDashOptions& options, QPainterPath& out) : FOptions(options), FOut(out) {}

    std::size_t Boundaries() const { return FBoundaries; }

    bool Run(const QPainterPath& path)
    {
        if (!SetUp())
            return false;
        bool figure = false, segments = false;
        QPointF start, current;
        TSegment last;
        const int count = path.elementCount();
        for (int i = 0; i < count; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            TSegment s;
            s.P0 = current;
            if (e.type == QPainterPath::MoveToElement) {
                if (figure)
                    EndFigure(segments && current == start, last);
                start = current = QPointF(e.x, e.y);
                StartFigure(start);
                figure = true;
                segments = false;
                continue;
            }
            // A curve takes its two data elements; one too near the end to have them, and any
            // other element, is read as a line to its point.
            if (e.type == QPainterPath::CurveToElement && i + 2 < count) {
                s.Curve = true;
                s.P1 = QPointF(e.x, e.y);
                s.P2 = path.elementAt(i + 1);
                s.P3 = path.elementAt(i + 2);
                i += 2;
            } else {
                s.P3 = QPointF(e.x, e.y);
            }
            if (!figure) {
                StartFigure(current);
                start = current;
                figure = true;
            }
            if (!Segment(s))
                return false;
            current = s.P3;
            last = s;
            segments = true;
        }
        if (figure)
            EndFigure(segments && current == start, last);
        return true;
    }

private:
    bool SetUp()
    {
        const std::vector<qreal>& lengths = FOptions.Lengths;
        // Rejects unusable lengths, an all-zero pattern or a non-positive tolerance, then finds
        // the entry the phase falls in. With lengths {3, 2} and phase 4, the loop passes the dash
        // and stops in the gap: index 1, 1 left.
        if (lengths.empty() || lengths.size() % 2 != 0)
            return false;
        qreal total = 0;
        for (qreal length : lengths) {
            if (!(length >= 0) || !std::isfinite(length))
                return false;
            total += length;
        }
        if (!(total > 0) || !std::isfinite(total) || !(FOptions.Tolerance > 0))
            return false;
        // fmod keeps the sign, so a phase of -1 with total 5 becomes 4.
        qreal phase = std::isfinite(FOptions.Phase) ? std::fmod(FOptions.Phase, total) : 0;
        if (phase < 0)
            phase += total;
        std::size_t index = 0;
        // A zero-length dash at the phase itself stays: it is a dot there.
        while (phase > 0 && phase >= lengths[index]) {
            phase -= lengths[index];
            index = (index + 1) % lengths.size();
        }
        FStartIndex = index;
        FStartLeft = lengths[index] - phase;
        return true;
    }

    void StartFigure(const QPointF& start)
    {
        FIndex = FStartIndex;
        FLeft = FStartLeft;
        FPieces.clear();
        FFinished = 0;
        // Even entries are dashes, odd ones gaps; FStartedOn remembers whether the figure begins
        // inside a dash.
        FStartedOn = FIndex % 2 == 0;
        FOpen = FStartedOn;
        FPiece = TPiece{start, {}};
        FPartStart = 0;
    }

    bool Segment(const TSegment& s)
    {
        // Each chord's length is spent against FLeft; a boundary gets the parameter at its share
        // of the chord. With a 5-long line, pattern {3, 2} and 3 left, boundaries fall at t = 0.6
        // and t = 1, and 3 is left. The <= puts a boundary at a chord's very end in that chord,
        // and a zero-length entry makes two boundaries at one point.
        const int steps = StepsFor(s, FOptions.Tolerance);
        QPointF from = s.P0;
        for (int i = 0; i < steps; ++i) {
            const qreal ta = qreal(i) / steps, tb = qreal(i + 1) / steps;
            const QPointF to = i + 1 == steps ? s.P3 : PointAt(s, tb);
            const qreal length = std::hypot(to.x() - from.x(), to.y() - from.y());
            qreal at = 0;
            while (FLeft <= length - at) {
                at += FLeft;
                Toggle(s, length > 0 ? ta + (tb - ta) * (at / length) : ta);
                if (++FBoundaries > FOptions.BoundaryLimit)
                    return false;
                FIndex = (FIndex + 1) % FOptions.Lengths.size();
                FLeft = FOptions.Lengths[FIndex];
            }
            FLeft -= length - at;
            from = to;
        }
        if (FOpen) {
            // A dash still on at the segment's end takes the rest of it; the next segment's part
            // begins at its t = 0.
            AppendPart(s, FPartStart, 1);
            FPartStart = 0;
        }
        return true;
    }

    void Toggle(const TSegment& s, qreal t)
    {
        if (FOpen) {
            // A dash that ends where its part began adds no segment, since AppendPart skips empty
            // spans.
            AppendPart(s, FPartStart, t);
            FinishPiece(s, t);
        } else {
            FPiece = TPiece{PointAt(s, t), {}};
            FPartStart = t;
        }
        FOpen = !FOpen;
    }

    void AppendPart(const TSegment& s, qreal t0, qreal t1)
    {
        if (t1 > t0)
            FPiece.Segments.push_back(PartOf(s, t0, t1));
    }

    void FinishPiece(const TSegment& s, qreal t)
    {
        // An empty piece is a zero-length dash: dropped, or with KeepDots made a short line along
        // the direction of travel at t.
        const bool first = FFinished++ == 0;
        if (FPiece.Segments.empty()) {
            if (!FOptions.KeepDots) {
                // Nothing is left of the piece that began the figure to join to.
                if (first)
                    FStartedOn = false;
                return;
            }
            TSegment dot;
            dot.P0 = FPiece.Start;
            dot.P3 = FPiece.Start + DirectionAt(s, t) * FOptions.DotLength;
            FPiece.Segments.push_back(dot);
        }
        FPieces.push_back(std::move(FPiece));
        FPiece = TPiece{};
    }

    void EndFigure(bool closed, const TSegment& last)
    {
        // A dash still on at the end of a closed figure that began on goes in front of the first
        // piece and takes its place, so the stroke joins at the closing point; otherwise it ends
        // at the last segment's t = 1.
        if (FOpen) {
            if (closed && FStartedOn && !FPieces.empty()) {
                // The dash over the closing point: one piece, joined there.
                TPiece& first = FPieces.front();
                FPiece.Segments.insert(FPiece.Segments.end(), first.Segments.begin(), first.Segments.end());
                first = std::move(FPiece);
                FPiece = TPiece{};
            } else {
                FinishPiece(last, 1);
            }
            FOpen = false;
        }
        for (const TPiece& piece : FPieces) {
            FOut.moveTo(piece.Start);
            for (const TSegment& s : piece.Segments) {
                if (s.Curve)
                    FOut.cubicTo(s.P1, s.P2, s.P3);
                else
                    FOut.lineTo(s.P3);
            }
        }
        FPieces.clear();
    }

    const TPDFDashOptions& FOptions;
    QPainterPath& FOut;
    std::size_t FStartIndex = 0, FIndex = 0, FBoundaries = 0, FFinished = 0;
    qreal FStartLeft = 0, FLeft = 0;
    bool FStartedOn = false, FOpen = false;
    TPiece FPiece;
    qreal FPartStart = 0;
    std::vector<TPiece> FPieces;
};

} // namespace

bool DashPath(const QPainterPath& path, const TPDFDashOptions& options, QPainterPath& dashes, std::size_t* boundaries)
{
    // Cut into a scratch path, so dashes changes only when the run completes.
    QPainterPath out;
    TDasher dasher(options, out);
    const bool done = dasher.Run(path);
    if (boundaries)
        *boundaries = dasher.Boundaries();
    if (!done)
        return false;
    dashes = std::move(out);
    return true;
}

} // namespace pw::pdf
