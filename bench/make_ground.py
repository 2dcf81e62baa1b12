#!/usr/bin/env python3
"""Writes a .tsy ground-plane scene: the plane y = 0 from -R to R in x and z,
lying 1 unit below the eye and reaching 5 units in front of it to the
horizon, lit by a distant light straight down, plastic, 640 x 480,
perspective 40, 4 x 4 samples, shading rate 1.

Usage: make_ground.py FORM R [OUT.tsy] [IMAGE.tif] [--eye] [--roll DEG]

FORM is the primitive that gives the plane:
  polygon    a convex polygon of four vertices
  hole       a general polygon: the square with a square hole of a tenth
             of its side around the point below the eye's view centre
  mesh       a polygon mesh of 4 x 4 square faces
  bilinear   a bilinear patch
  bicubic    a bicubic patch (Bezier basis, control points on the plane)
  patchmesh  a bicubic patch mesh of 3 x 3 patches (Bezier, step 3)
  nurbs      a NURBS surface of order 4 with 5 x 5 control points
With --eye the plane passes through the eye (no translation); with
--roll DEG the camera is rolled by DEG degrees about its view axis (the
horizon runs across the image at that angle).
Without OUT the scene goes to standard output.
"""
import argparse
import sys


def lattice(n, r):
    """n x n points on the plane from -r to r, x fastest (u along x)."""
    return [(-r + 2 * r * i / (n - 1), 0.0, -r + 2 * r * j / (n - 1))
            for j in range(n) for i in range(n)]


def points(ps):
    return "[" + " ".join("%.17g %.17g %.17g" % p for p in ps) + "]"


def primitive(form, r):
    if form == "polygon":
        return 'tsyPolygon 4 "point" ' + points(
            [(-r, 0, -r), (r, 0, -r), (r, 0, r), (-r, 0, r)])
    if form == "hole":
        h = r / 10
        return 'tsyGeneralPolygon 2 [4 4] "point" ' + points(
            [(-r, 0, -r), (r, 0, -r), (r, 0, r), (-r, 0, r),
             (-h, 0, 5 - h), (-h, 0, 5 + h), (h, 0, 5 + h), (h, 0, 5 - h)])
    if form == "mesh":
        ps = lattice(5, r)
        faces = [(j * 5 + i, j * 5 + i + 1, j * 5 + i + 6, j * 5 + i + 5)
                 for j in range(4) for i in range(4)]
        return ("tsyPolygonMesh 16 [" + " ".join(["4"] * 16) + "] ["
                + " ".join("%d %d %d %d" % f for f in faces) + '] "point" ' + points(ps))
    if form == "bilinear":
        return 'tsyPatch "bilinear" "point" ' + points(lattice(2, r))
    if form == "bicubic":
        return 'tsyPatch "bicubic" "point" ' + points(lattice(4, r))
    if form == "patchmesh":
        return 'tsyPatchMesh "bicubic" 10 "nowrap" 10 "nowrap" "point" ' + points(
            lattice(10, r))
    if form == "nurbs":
        knots = "[0 0 0 0 0.5 1 1 1 1]"
        return ('tsyNurbMesh 5 4 %s 0 1 5 4 %s 0 1 "point" ' % (knots, knots)
                + points(lattice(5, r)))
    raise SystemExit("make_ground.py: unknown form " + form)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("form")
    parser.add_argument("radius", type=float)
    parser.add_argument("out", nargs="?")
    parser.add_argument("image", nargs="?", default="ground.tif")
    parser.add_argument("--eye", action="store_true")
    parser.add_argument("--roll", type=float, default=0)
    args = parser.parse_args()
    lines = [
        "tsyRasterViewport 640 480",
        'tsyOutputFile "tiff" "%s"' % args.image,
        "tsySampleUniform 4 4",
        "tsyShadingRate 1",
        "tsyViewPerspective 40",
        "tsyFrameBegin",
        "tsySceneBegin",
        'tsyLightSource "distant" 1 "from" [0 1 0] "to" [0 0 0]',
    ]
    if args.roll:
        lines.append("tsyRotate %.17g 0 0 1" % args.roll)
    if not args.eye:
        lines.append("tsyTranslate 0 -1 5")
    lines += ['tsySurface "plastic"', primitive(args.form, args.radius),
              "tsySceneEnd", "tsyFrameEnd"]
    text = "\n".join(lines) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
