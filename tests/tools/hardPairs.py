#!/usr/bin/env python3
"""Pairs that are hard for a heuristic search, written as DIMACS files.

    hardPairs.py cfi BASE SEED G.col H.col [--twist]
        CFI graphs over a random connected 3-regular base graph on BASE
        vertices (10 BASE vertices each); H is G relabelled, or with --twist
        relabelled after one twisted base edge (then not isomorphic to G).
    hardPairs.py latin ORDER SEED G.col H.col [--other]
        Latin-square graphs of the cyclic group of the order (ORDER^2
        vertices); H is a relabelled copy, or with --other the graph of the
        elementary abelian group of the same order (a power of 2), which is
        not isomorphic to it.
    hardPairs.py regular N DEGREE SEED G.col H.col [--switch]
        A random DEGREE-regular graph on N vertices (sparse: made from its
        edges, never from a matrix); H is G relabelled, or with --switch
        relabelled after one edge switch (then not isomorphic to G in
        general).
    hardPairs.py switch IN.col SEED OUT.col
        OUT is IN after one degree-preserving edge switch (a-b, c-d become
        a-c, b-d), relabelled; not isomorphic to IN in general.
    hardPairs.py relabel IN.col SEED OUT.col
        OUT is IN under a random permutation of its vertices.

Every file has one line per undirected edge; loops are kept as 'e v v'.
"""
import random
import sys


def write(path, n, edges, note):
    with open(path, "w") as f:
        f.write("c %s\n" % note)
        f.write("p edge %d %d\n" % (n, len(edges)))
        for u, v in edges:
            f.write("e %d %d\n" % (u + 1, v + 1))


def read(path):
    n, edges = 0, []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "p":
                n = int(w[2])
            elif w[0] == "e":
                edges.append((int(w[1]) - 1, int(w[2]) - 1))
    return n, edges


def relabelled(n, edges, rng):
    perm = list(range(n))
    rng.shuffle(perm)
    out = [(perm[u], perm[v]) for u, v in edges]
    rng.shuffle(out)
    return out


def cubic_base(n, rng):
    """A random simple connected 3-regular graph (configuration model)."""
    while True:
        points = [v for v in range(n) for _ in range(3)]
        rng.shuffle(points)
        edges = set()
        ok = True
        for k in range(0, len(points), 2):
            u, v = points[k], points[k + 1]
            if u == v or (min(u, v), max(u, v)) in edges:
                ok = False
                break
            edges.add((min(u, v), max(u, v)))
        if not ok:
            continue
        adj = {v: [] for v in range(n)}
        for u, v in edges:
            adj[u].append(v)
            adj[v].append(u)
        seen, todo = {0}, [0]
        while todo:
            for w in adj[todo.pop()]:
                if w not in seen:
                    seen.add(w)
                    todo.append(w)
        if len(seen) == n:
            return sorted(edges)


def regular(n, d, rng):
    """A random simple d-regular graph: the configuration model, its loops
    and repeated edges then switched away with random other edges."""
    points = [v for v in range(n) for _ in range(d)]
    rng.shuffle(points)
    pairs = [(points[k], points[k + 1]) for k in range(0, len(points), 2)]
    key = lambda u, v: (min(u, v), max(u, v))
    count = {}
    for u, v in pairs:
        count[key(u, v)] = count.get(key(u, v), 0) + 1
    bad = [k for k, (u, v) in enumerate(pairs) if u == v or count[key(u, v)] > 1]
    while bad:
        k = bad.pop()
        u, v = pairs[k]
        if u != v and count[key(u, v)] == 1:
            continue
        t = rng.randrange(len(pairs))
        x, y = pairs[t]
        if (t == k or u == x or v == y or key(u, x) == key(v, y) or key(u, x) in count
                or key(v, y) in count):
            bad.append(k)
            continue
        for a, b in ((u, v), (x, y)):
            count[key(a, b)] -= 1
            if count[key(a, b)] == 0:
                del count[key(a, b)]
        pairs[k], pairs[t] = (u, x), (v, y)
        for a, b in pairs[k], pairs[t]:
            count[key(a, b)] = count.get(key(a, b), 0) + 1
    return [key(u, v) for u, v in pairs]


def switched(edges, rng):
    """One degree-preserving edge switch: a-b, c-d become a-c, b-d."""
    es = set((min(u, v), max(u, v)) for u, v in edges)
    pool = sorted(es)
    while True:
        (a, b), (c, d) = rng.sample(pool, 2)
        if len({a, b, c, d}) < 4:
            continue
        if (min(a, c), max(a, c)) in es or (min(b, d), max(b, d)) in es:
            continue
        es -= {(a, b), (c, d)}
        es |= {(min(a, c), max(a, c)), (min(b, d), max(b, d))}
        return sorted(es)


def cfi(base, nb, twisted):
    """The CFI graph: per base vertex 4 middle vertices (the even subsets of
    its 3 edges) and 2 end vertices per edge; base edges join end vertices
    of equal bit, or of opposite bits on the twisted edge."""
    inc = {v: [] for v in range(nb)}
    for k, (u, v) in enumerate(base):
        inc[u].append(k)
        inc[v].append(k)
    ids = {}

    def vid(key):
        if key not in ids:
            ids[key] = len(ids)
        return ids[key]

    edges = []
    for v in range(nb):
        for s in range(8):
            if bin(s).count("1") % 2:
                continue
            m = vid(("m", v, s))
            for pos, e in enumerate(inc[v]):
                edges.append((m, vid(("a", v, e, (s >> pos) & 1))))
    for k, (u, v) in enumerate(base):
        for b in (0, 1):
            c = 1 - b if (twisted and k == 0) else b
            edges.append((vid(("a", u, k, b)), vid(("a", v, k, c))))
    return len(ids), edges


def latin(order, table):
    """Cells (r, c) joined when they share a row, a column or a symbol."""
    n = order * order
    edges = []
    for a in range(n):
        ra, ca = divmod(a, order)
        for b in range(a):
            rb, cb = divmod(b, order)
            if ra == rb or ca == cb or table(ra, ca) == table(rb, cb):
                edges.append((a, b))
    return n, edges


def main(argv):
    kind = argv[1]
    if kind == "cfi":
        nb, seed, gpath, hpath = int(argv[2]), int(argv[3]), argv[4], argv[5]
        twist = "--twist" in argv
        rng = random.Random(seed)
        base = cubic_base(nb, rng)
        n, g = cfi(base, nb, False)
        _, h = cfi(base, nb, twist)
        write(gpath, n, g, "CFI graph over a random cubic graph on %d vertices, seed %d" % (nb, seed))
        write(hpath, n, relabelled(n, h, rng),
              "the same, %s, relabelled" % ("one edge twisted" if twist else "untwisted"))
    elif kind == "latin":
        order, seed, gpath, hpath = int(argv[2]), int(argv[3]), argv[4], argv[5]
        rng = random.Random(seed)
        n, g = latin(order, lambda r, c: (r + c) % order)
        if "--other" in argv:
            _, h = latin(order, lambda r, c: r ^ c)
            note = "Latin-square graph of the elementary abelian group, relabelled"
        else:
            h = g
            note = "the same, relabelled"
        write(gpath, n, g, "Latin-square graph of the cyclic group of order %d" % order)
        write(hpath, n, relabelled(n, h, rng), note)
    elif kind == "regular":
        n, d, seed, gpath, hpath = int(argv[2]), int(argv[3]), int(argv[4]), argv[5], argv[6]
        rng = random.Random(seed)
        g = sorted(regular(n, d, rng))
        h = switched(g, rng) if "--switch" in argv else g
        write(gpath, n, g, "random %d-regular graph on %d vertices, seed %d" % (d, n, seed))
        write(hpath, n, relabelled(n, h, rng),
              "the same, %s, relabelled" % ("one edge switch" if "--switch" in argv else "as is"))
    elif kind in ("switch", "relabel"):
        src, seed, out = argv[2], int(argv[3]), argv[4]
        rng = random.Random(seed)
        n, edges = read(src)
        if kind == "switch":
            edges = switched(edges, rng)
        write(out, n, relabelled(n, edges, rng), "%s of %s, seed %d" % (kind, src, seed))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
