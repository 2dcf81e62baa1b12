#!/usr/bin/env python3
"""Writes a .tsy scene of one polygon mesh, or of a plate with holes.

Usage: make_mesh.py N [OUT.tsy] [IMAGE.tif]
       make_mesh.py --plate [OUT.tsy] [IMAGE.tif]

The mesh is a wavy height field of about N quadrilaterals (a grid of
4 : 3 cells) that fills a 640 x 480 frame whatever N, with a "plane" of its
own per face and a "normal" per vertex. The plate is one general polygon:
a square with 10 x 10 square holes (404 vertices), tilted towards the
light. Both are plastic under an ambient and a distant light, 4 x 4
samples, shading rate 1. Without OUT the scene goes to standard output.
"""
import argparse
import math
import sys

DISTANCE = 4.0
# Half the height of the view at DISTANCE under a field of view of 40
# degrees (the smaller side, 480 pixels), a little more to leave no border.
HALF_H = DISTANCE * math.tan(math.radians(20)) * 1.02
HALF_W = HALF_H * 4 / 3


def header(image):
    return [
        "tsyFrameBegin",
        "tsyRasterViewport 640 480",
        'tsyOutputFile "tiff" "%s"' % image,
        'tsyOutputSamples "rgb"',
        "tsySampleUniform 4 4",
        "tsyShadingRate 1",
        "tsyViewPerspective 40",
        "tsyTranslate 0 0 %g" % DISTANCE,
        "tsySceneBegin",
        'tsyLightSource "ambient" 0 "intensity" [0.2]',
        'tsyLightSource "distant" 1 "intensity" [0.9] "from" [-2 3 -4] "to" [0 0 0]',
        'tsySurface "plastic" "roughness" [0.1]',
        "tsyColor [0.8 0.3 0.2]",
    ]


def height(x, y):
    return 0.08 * math.sin(3 * x) * math.cos(2 * y)


def normal(x, y):
    # The surface z = height(x, y) seen from -z: (dh/dx, dh/dy, -1).
    dx = 0.24 * math.cos(3 * x) * math.cos(2 * y)
    dy = -0.16 * math.sin(3 * x) * math.sin(2 * y)
    length = math.sqrt(dx * dx + dy * dy + 1)
    return (dx / length, dy / length, -1 / length)


def numbers(values):
    return " ".join("%.6g" % v for v in values)


def mesh(n):
    ny = max(1, round(math.sqrt(n * 3 / 4)))
    nx = max(1, round(n / ny))
    xs = [-HALF_W + 2 * HALF_W * i / nx for i in range(nx + 1)]
    ys = [-HALF_H + 2 * HALF_H * j / ny for j in range(ny + 1)]
    points, normals, planes, indices = [], [], [], []
    for y in ys:
        for x in xs:
            points += [x, y, height(x, y)]
            normals += normal(x, y)
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            indices += [a, a + 1, a + nx + 2, a + nx + 1]
            planes += normal((xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2)
    faces = nx * ny
    return faces, [
        "tsyPolygonMesh %d [%s] [%s]" % (faces, " ".join(["4"] * faces), " ".join(map(str, indices))),
        '  "point" [%s]' % numbers(points),
        '  "normal" [%s]' % numbers(normals),
        '  "plane" [%s]' % numbers(planes),
    ]


def plate():
    outline = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
    loops = [outline]
    for j in range(10):
        for i in range(10):
            x0, y0 = -0.9 + 0.18 * i, -0.9 + 0.18 * j
            x1, y1 = x0 + 0.1, y0 + 0.1
            loops.append([(x0, y0), (x0, y1), (x1, y1), (x1, y0)])  # against the outline
    points = [c for loop in loops for (x, y) in loop for c in (x, y, 0)]
    return [
        "tsyRotate 30 1 0 0",
        "tsyGeneralPolygon %d [%s]" % (len(loops), " ".join(str(len(l)) for l in loops)),
        '  "point" [%s]' % numbers(points),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("args", nargs="*")
    parser.add_argument("--plate", action="store_true")
    ns = parser.parse_args()
    rest = list(ns.args)
    if ns.plate:
        body = plate()
    else:
        if not rest:
            parser.error("N is required")
        _, body = mesh(int(rest.pop(0)))
    out = rest[0] if rest else None
    image = rest[1] if len(rest) > 1 else "mesh.tif"
    lines = header(image) + body + ["tsySceneEnd", "tsyFrameEnd"]
    text = "\n".join(lines) + "\n"
    if out:
        with open(out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
