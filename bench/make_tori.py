#!/usr/bin/env python3
"""Writes a .tsy scene of tori made of bicubic Bezier patches.

Usage: make_tori.py [OUT.tsy] [IMAGE.tif] [--tori N] [--copies C]

Each torus is 8 x 4 patches: around the major circle eight arcs of 45
degrees, around the minor circle four of 90, each arc a cubic Bezier curve
whose handles are 4/3 tan(angle / 4) of the radius long, so that the patch
is the tensor product of the two arcs. The 163 tori of the default scene
(5,216 patch requests) vary in size and tilt and cover about a third of a
480 x 360 frame: perspective fov 40, plastic, a distant and an ambient
light, 4 x 4 samples, shading rate 1. With --copies C every patch is given
C times in the same place. The positions come from a fixed seed, so the
scene is the same on every run. Without OUT the scene goes to standard
output.
"""
import argparse
import math
import random
import sys


def arc(angle0, angle1):
    """The four Bezier control points (cos, sin) of the unit circle's arc
    from angle0 to angle1 (radians)."""
    k = 4.0 / 3.0 * math.tan((angle1 - angle0) / 4)
    c0, s0 = math.cos(angle0), math.sin(angle0)
    c1, s1 = math.cos(angle1), math.sin(angle1)
    return [(c0, s0), (c0 - k * s0, s0 + k * c0), (c1 + k * s1, s1 - k * c1), (c1, s1)]


def torus_patches(major, minor):
    """The 32 patches of a torus in the xy plane, 16 points each (v rows of
    u points): point (i, j) = ((R + r a_j) c_i, (R + r a_j) s_i, r b_j)."""
    patches = []
    for q in range(4):
        tube = arc(q * math.pi / 2, (q + 1) * math.pi / 2)
        for p in range(8):
            ring = arc(p * math.pi / 4, (p + 1) * math.pi / 4)
            points = []
            for (a, b) in tube:
                for (c, s) in ring:
                    rho = major + minor * a
                    points.append((rho * c, rho * s, minor * b))
            patches.append(points)
    return patches


def scene(image, tori, copies, seed=7):
    rng = random.Random(seed)
    out = [
        "# %d tori of 8 x 4 bicubic Bezier patches (%d patch requests)"
        % (tori, tori * 32 * copies),
        "tsyFrameBegin",
        "tsyRasterViewport 480 360",
        'tsyOutputFile "tiff" "%s"' % image,
        'tsyOutputSamples "rgb"',
        "tsySampleUniform 4 4",
        "tsyShadingRate 1",
        "tsyViewPerspective 40",
        "tsySceneBegin",
        'tsyLightSource "ambient" 0 "intensity" [0.2]',
        'tsyLightSource "distant" 1 "intensity" [0.9] "from" [-2 3 -4] "to" [0 0 0]',
        'tsySurface "plastic" "roughness" [0.1]',
    ]
    shapes = {}
    for t in range(tori):
        # Position within the view at depth 20 to 30.
        z = rng.uniform(20, 30)
        x = rng.uniform(-0.42, 0.42) * z
        y = rng.uniform(-0.3, 0.3) * z
        major = rng.uniform(0.31, 0.7)
        minor = major * rng.uniform(0.25, 0.4)
        key = (round(major, 3), round(minor, 3))
        if key not in shapes:
            shapes[key] = torus_patches(key[0], key[1])
        out.append("tsyAttributePush")
        out.append("tsyColor %.3f %.3f %.3f"
                   % (rng.uniform(0.3, 1), rng.uniform(0.3, 1), rng.uniform(0.3, 1)))
        out.append("tsyTranslate %.4f %.4f %.4f" % (x, y, z))
        out.append("tsyRotate %.2f %.4f %.4f %.4f"
                   % (rng.uniform(0, 180), rng.uniform(-1, 1), rng.uniform(-1, 1),
                      rng.uniform(0.1, 1)))
        for points in shapes[key]:
            text = " ".join("%.5g %.5g %.5g" % p for p in points)
            for _ in range(copies):
                out.append('tsyPatch "bicubic" "point" [%s]' % text)
        out.append("tsyAttributePop")
    out += ["tsySceneEnd", "tsyFrameEnd"]
    return out


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a .tsy scene of patch tori.")
    parser.add_argument("out", nargs="?")
    parser.add_argument("image", nargs="?", default="tori.tif")
    parser.add_argument("--tori", type=int, default=163)
    parser.add_argument("--copies", type=int, default=1)
    args = parser.parse_args(argv[1:])
    if args.tori < 1 or args.copies < 1:
        parser.error("--tori and --copies must be at least 1")
    text = "\n".join(scene(args.image, args.tori, args.copies)) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
