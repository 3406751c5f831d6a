#!/usr/bin/env python3
"""Writes the benchmark pairs of bench/portfolio.sh as DIMACS files.

    bench/families.py DIR [FAMILY ...]

Each pair is DIR/NAME/g.col and DIR/NAME/h.col: h is a random relabelling of
g, or of g changed (a CFI twist, one edge switch) where the name says so.
The race families, where the search and the exact step run at once on two
workers or more: a Paley graph with one edge moved (paleymoved), and the
complements of CFI pairs (cficomp, cficomptwist).
Pairs that exist are kept. The dense random and Paley pairs come from
grafeq's own generators (GRAFEQ_BIN, -G/-H saves); the others from networkx.
Seeds are fixed: the same files on every machine with the same networkx.
"""
import os
import random
import subprocess
import sys

import networkx as nx


def write(path, g, perm=None):
    nodes = sorted(g.nodes())
    index = {v: i for i, v in enumerate(nodes)}
    n = len(nodes)
    if perm is None:
        perm = list(range(n))
    edges = sorted(
        tuple(sorted((perm[index[a]], perm[index[b]]))) for a, b in g.edges())
    with open(path, "w") as f:
        f.write("p edge %d %d\n" % (n, len(edges)))
        f.writelines("e %d %d\n" % (a + 1, b + 1) for a, b in edges)


def relabelled(rng, n):
    p = list(range(n))
    rng.shuffle(p)
    return p


def cfi(base, twist):
    """The CFI graph of a 3-regular base graph, one edge twisted or not."""
    g = nx.Graph()
    for v in base.nodes():
        nb = sorted(base.neighbors(v))
        # The middle vertices: the subsets of even size of v's three edges.
        for s in range(8):
            if bin(s).count("1") % 2:
                continue
            g.add_node(("m", v, s))
            for k, u in enumerate(nb):
                g.add_edge(("m", v, s), ("e", v, u, (s >> k) & 1))
    first = next(iter(base.edges()))
    for u, v in base.edges():
        flip = twist and (u, v) == first
        for bit in (0, 1):
            g.add_edge(("e", u, v, bit), ("e", v, u, bit ^ flip))
    return g


def switched(rng, g):
    """g with one double edge swap: the degrees kept, the graph changed."""
    h = g.copy()
    nx.double_edge_swap(h, nswap=1, max_tries=10000, seed=rng.randint(0, 2**31))
    return h


def paley(p):
    squares = {x * x % p for x in range(1, p)}
    return nx.Graph((a, b) for a in range(p) for b in range(a + 1, p) if (b - a) % p in squares)


def moved(rng, g):
    """g with one edge moved to a pair that was none: no longer regular."""
    h = g.copy()
    h.remove_edge(*rng.choice(sorted(h.edges())))
    n = h.number_of_nodes()
    while True:
        a, b = rng.randrange(n), rng.randrange(n)
        if a != b and not h.has_edge(a, b):
            h.add_edge(a, b)
            return h


def latin(q):
    g = nx.Graph()
    cells = [(r, c) for r in range(q) for c in range(q)]
    for a in cells:
        for b in cells:
            if a < b and (a[0] == b[0] or a[1] == b[1] or
                          (a[0] + a[1]) % q == (b[0] + b[1]) % q):
                g.add_edge(a, b)
    return g


def networkx_family(name, rng):
    kind, _, size = name.partition("-")
    if kind in ("cfi", "cfitwist"):
        k = int(size) // 10
        while True:
            base = nx.random_regular_graph(3, k, seed=rng.randint(0, 2**31))
            if nx.is_connected(base):
                break
        return cfi(base, False), cfi(base, kind == "cfitwist")
    if kind in ("reg10", "reg10switch"):
        g = nx.random_regular_graph(10, int(size), seed=rng.randint(0, 2**31))
        return g, switched(rng, g) if kind == "reg10switch" else g
    if kind == "cube":
        d = int(size).bit_length() - 1
        g = nx.hypercube_graph(d)
        return g, g
    if kind == "circulant":
        n = int(size)
        jumps = sorted(rng.sample(range(1, n // 2), 5))
        g = nx.circulant_graph(n, jumps)
        return g, g
    if kind == "triangular":
        g = nx.line_graph(nx.complete_graph(int(size)))
        return g, g
    if kind == "rook":
        q = int(size)
        g = nx.cartesian_product(nx.complete_graph(q), nx.complete_graph(q))
        return g, g
    if kind == "latin":
        g = latin(int(size))
        return g, g
    # The race families: dense, symmetric, not regular or not strongly
    # regular, left unsolved by the construction.
    if kind == "paleymoved":
        g = moved(rng, paley(int(size)))
        return g, g
    if kind in ("cficomp", "cficomptwist"):
        g, h = networkx_family(("cfitwist-" if "twist" in kind else "cfi-") + size, rng)
        return nx.complement(g), nx.complement(h)
    raise SystemExit("unknown family " + name)


# grafeq's generators: dense random regular (d = n/2), G(n, 1/2), Paley.
GRAFEQ = {"dense": "-t 0 -d 0.5", "gnp": "-t 1 -d 0.5", "paley": "-t 2"}

DEFAULT = ("dense-4000 dense-8000 denseswitch-4000 gnp-4000 paley-1009 paley-4001 "
           "cfi-1000 cfitwist-1000 cfi-2000 cfitwist-2000 cfi-5000 cfitwist-5000 "
           "reg10-10000 reg10switch-10000 reg10-100000 cube-4096 cube-16384 circulant-10000 "
           "triangular-90 rook-64 latin-16 latin-32 paleymoved-1009 cficomp-1000 cficomptwist-1000").split()


def main():
    top = sys.argv[1]
    names = sys.argv[2:] or DEFAULT
    grafeq = os.environ.get("GRAFEQ_BIN", "build/grafeq")
    for name in names:
        d = os.path.join(top, name)
        if os.path.exists(os.path.join(d, "h.col")):
            continue
        os.makedirs(d, exist_ok=True)
        rng = random.Random(name)
        kind, _, size = name.partition("-")
        if kind in GRAFEQ:
            subprocess.run("%s %s %s -s 7 -Gg.col -Hh.col -e on >/dev/null" %
                           (os.path.abspath(grafeq), size, GRAFEQ[kind]),
                           shell=True, cwd=d, check=True)
            continue
        if kind == "denseswitch":
            src = os.path.join(top, "dense-" + size, "g.col")
            g = nx.Graph()
            with open(src) as f:
                for line in f:
                    if line.startswith("e "):
                        _, a, b = line.split()
                        g.add_edge(int(a), int(b))
            h = switched(rng, g)
        else:
            g, h = networkx_family(name, rng)
        write(os.path.join(d, "g.col"), g)
        write(os.path.join(d, "h.col"), h, relabelled(rng, h.number_of_nodes()))
        print("wrote", name, file=sys.stderr)


if __name__ == "__main__":
    main()
