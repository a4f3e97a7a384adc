// Rotated quads of instances and the separating-axis tests the instance collision tests use.
#ifndef RUNNER_OBJECT_OBJECT_INSTANCECOLLISION_H
#define RUNNER_OBJECT_OBJECT_INSTANCECOLLISION_H

// Four corners in order c0, c1, c2, c3 (64-bit); c0 -> c1 and c1 -> c2 are perpendicular.
struct RotatedQuad {
    struct Corner {
        double x;
        double y;
    };
    Corner c[4];
};

// Separating-axis tests. Each axis is the normalised perpendicular of an edge; projections
// are made in 64-bit and compared in 32-bit float, and shapes that only touch on an axis are
// separated. An edge of zero length gives no axis.
bool QuadsOverlap(const RotatedQuad& a, const RotatedQuad& b);
bool QuadContainsPoint(const RotatedQuad& q, double px, double py);
bool QuadOverlapsLine(const RotatedQuad& q, double x1, double y1, double x2, double y2);
// The ellipse is turned into a circle of radius |ry| by scaling x by |ry / rx|; only the
// quad's two axes are tested, so a circle just off a corner still counts as touching.
bool QuadOverlapsEllipse(const RotatedQuad& q, double cx, double cy, double rx, double ry);

#endif
