#!/usr/bin/env python3
"""Writes a .tsy scene of N small plastic spheres.

Usage: make_spheres.py N [OUT.tsy] [IMAGE.tif] [--lattice] [--instanced] [--size W H]
                      [--rib]

By default the spheres lie in a square grid facing the camera and fill the
view at every N (their radius shrinks as N grows); with --lattice they fill
a cube of side ceil(N^(1/3)) spheres, so that they hide one another. Each
sphere has its own attribute block. An ambient and a distant light, 4 x 4
samples, 640 x 480 unless --size says otherwise. With --instanced the
sphere is defined once as a retained object and each attribute block calls
it (the same image as the direct scene). Without OUT the scene goes to
standard output. With --rib the direct scene is written as RIB, each
sphere's block also setting a colour of its own.
"""
import argparse
import math
import sys


def header(image, width, height, distance):
    return [
        "tsyFrameBegin",
        "tsyRasterViewport %d %d" % (width, height),
        'tsyOutputFile "tiff" "%s"' % image,
        'tsyOutputSamples "rgb"',
        "tsySampleUniform 4 4",
        "tsyViewPerspective 40",
        "tsyTranslate 0 0 %g" % distance,
        "tsySceneBegin",
        'tsyLightSource "ambient" 0 "intensity" [0.2]',
        'tsyLightSource "distant" 1 "intensity" [0.9] "from" [-2 3 -4] "to" [0 0 0]',
        'tsySurface "plastic" "roughness" [0.1]',
        "tsyColor 0.8 0.3 0.2",
    ]


INSTANCED = False


def sphere_request(radius):
    return "tsySphere %.6g %.6g %.6g 360" % (radius, -radius, radius)


def define(out, radius):
    """With --instanced, the one definition every sphere calls."""
    if INSTANCED:
        out += ["tsyObjectBegin 0", sphere_request(radius), "tsyObjectEnd"]


def rib_header(image, width, height, distance):
    return [
        "version 3.03",
        "FrameBegin 1",
        "Format %d %d 1" % (width, height),
        'Display "%s" "file" "rgb"' % image,
        "PixelSamples 4 4",
        'Projection "perspective" "fov" [40]',
        "Translate 0 0 %g" % distance,
        "WorldBegin",
        'LightSource "ambientlight" 0 "intensity" [0.2]',
        'LightSource "distantlight" 1 "intensity" [0.9] "from" [-2 3 -4] "to" [0 0 0]',
        'Surface "plastic" "roughness" [0.1]',
        "Color [0.8 0.3 0.2]",
    ]


RIB = False
COUNT = [0]


def start(image, width, height, distance):
    return (rib_header if RIB else header)(image, width, height, distance)


def sphere(out, x, y, z, radius):
    if RIB:
        k = COUNT[0]
        COUNT[0] += 1
        out.append("AttributeBegin")
        out.append("Translate %.6g %.6g %.6g" % (x, y, z))
        out.append("Color [%.3g %.3g %.3g]" % (0.2 + 0.6 * (k % 7) / 6, 0.3, 0.8 - 0.6 * (k % 5) / 4))
        out.append("Sphere %.6g %.6g %.6g 360" % (radius, -radius, radius))
        out.append("AttributeEnd")
        return
    out.append("tsyAttributePush")
    out.append("tsyTranslate %.6g %.6g %.6g" % (x, y, z))
    out.append("tsyObjectCall 0" if INSTANCED else sphere_request(radius))
    out.append("tsyAttributePop")


def grid_scene(n, image, width, height):
    side = max(1, math.ceil(math.sqrt(n)))
    rows = math.ceil(n / side)
    # The grid spans at most 8 x 6 in the world at z = 10, inside the view;
    # each sphere takes 40% of its cell.
    cell = min(8.0 / side, 6.0 / max(1, rows))
    radius = 0.4 * cell
    x0 = -0.5 * (side - 1) * cell
    y0 = -0.5 * (rows - 1) * cell
    out = ["# %d small plastic spheres in a %d x %d grid" % (n, side, rows)]
    out += start(image, width, height, 10)
    define(out, radius)
    for k in range(n):
        sphere(out, x0 + (k % side) * cell, y0 + (k // side) * cell, 0, radius)
    return out


def lattice_scene(n, image, width, height):
    side = max(1, math.ceil(n ** (1.0 / 3) - 1e-9))
    cell = 6.0 / side
    radius = 0.3 * cell
    out = ["# %d small plastic spheres in a cube of side %d" % (n, side)]
    out += start(image, width, height, 12)
    define(out, radius)
    k = 0
    for i in range(side):
        for j in range(side):
            for l in range(side):
                if k >= n:
                    break
                k += 1
                sphere(out, -3 + (i + 0.5) * cell, -3 + (j + 0.5) * cell,
                       -3 + (l + 0.5) * cell, radius)
    return out


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a .tsy scene of N small spheres.")
    parser.add_argument("n", type=int)
    parser.add_argument("out", nargs="?")
    parser.add_argument("image", nargs="?", default="spheres.tif")
    parser.add_argument("--lattice", action="store_true")
    parser.add_argument("--instanced", action="store_true")
    parser.add_argument("--size", nargs=2, type=int, default=[640, 480], metavar=("W", "H"))
    parser.add_argument("--rib", action="store_true", help="write RIB instead of TSY")
    args = parser.parse_args(argv[1:])
    if args.n < 1 or args.size[0] < 1 or args.size[1] < 1:
        parser.error("N, W and H must be at least 1")
    global INSTANCED, RIB
    INSTANCED = args.instanced
    RIB = args.rib
    if RIB and INSTANCED:
        parser.error("--rib writes the direct scene only")
    make = lattice_scene if args.lattice else grid_scene
    lines = make(args.n, args.image, args.size[0], args.size[1])
    lines += ["WorldEnd", "FrameEnd"] if RIB else ["tsySceneEnd", "tsyFrameEnd"]
    text = "\n".join(lines) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
