"""Edge lists, Matrix Market and METIS files against the programs that write
and read them: networkx (read_edgelist, write_edgelist, write_graph6), scipy
(mmread, mmwrite) and METIS's graphchk, which checks a METIS file. Usage: peerFormats.py GRAFEQ SCRATCH. Exits 77 (skipped)
when networkx is missing; the scipy checks are left out without scipy."""
import os
import random
import shutil
import subprocess
import sys

try:
    import networkx as nx
except ImportError:
    print("skipped: networkx is not installed (Debian: python3-networkx)")
    sys.exit(77)
try:
    import scipy.io
    import scipy.sparse
except ImportError:
    scipy = None
    print("note: scipy is not installed (Debian: python3-scipy); its checks are left out")

grafeq, scratch = os.path.abspath(sys.argv[1]), sys.argv[2]
ISO = "FINAL RESULT: The graphs ARE surely isomorphic."


def fail(what):
    print("FAIL: " + what)
    sys.exit(1)


def run(*args):
    p = subprocess.run([grafeq, *args], cwd=scratch, capture_output=True, text=True)
    return p.returncode, p.stdout


def path(name):
    return os.path.join(scratch, name)


def dimacsEdges(name):
    """The edges of a DIMACS file grafeq saved, from 0, each as (min, max)."""
    edges = set()
    with open(path(name)) as f:
        for line in f:
            if line.startswith("e "):
                u, v = (int(x) - 1 for x in line.split()[1:3])
                edges.add((min(u, v), max(u, v)))
    return edges


def asRead(name):
    """The graph grafeq reads from a file, saved back as DIMACS."""
    status, out = run("-e", "off", name, name, "-G", "read.col")
    if status != 0 or ISO not in out:
        fail("grafeq %s %s: status %d\n%s" % (name, name, status, out))
    return dimacsEdges("read.col")


def edgeSet(pairs):
    return {(min(u, v), max(u, v)) for u, v in pairs}


# A graph with every vertex on an edge, its ids gapped, and a relabelling.
rng = random.Random(7)
g = nx.gnm_random_graph(40, 100, seed=7)
g.remove_nodes_from([v for v in list(g) if g.degree(v) == 0])
g = nx.convert_node_labels_to_integers(g)
n = g.number_of_nodes()
ids = rng.sample(range(5, 1000), n)
gapped = nx.relabel_nodes(g, dict(enumerate(ids)))
perm = list(range(n))
rng.shuffle(perm)
h = nx.relabel_nodes(g, dict(enumerate(perm)))

# networkx writes the edge lists; grafeq reads them as networkx does, its
# vertices the sorted distinct ids.
nx.write_edgelist(gapped, path("g.edges"), data=False)
nx.write_edgelist(h, path("h.edgelist"), data=False)
back = nx.read_edgelist(path("g.edges"), nodetype=int)
rank = {v: k for k, v in enumerate(sorted(back))}
if asRead("g.edges") != edgeSet((rank[u], rank[v]) for u, v in back.edges()):
    fail("g.edges: grafeq's graph is not networkx's read_edgelist")
print("networkx's edge list is read as read_edgelist reads it (%d vertices)" % n)

# A hand-written METIS file of h, and DIMACS and graph6 files of g.
with open(path("h.graph"), "w") as f:
    f.write("%% written by hand\n%d %d\n" % (n, h.number_of_edges()))
    for v in range(n):
        f.write(" ".join(str(u + 1) for u in sorted(h[v])) + "\n")
with open(path("g.col"), "w") as f:
    f.write("p edge %d %d\n" % (n, g.number_of_edges()))
    for u, v in g.edges():
        f.write("e %d %d\n" % (u + 1, v + 1))
nx.write_graph6(g, path("g.g6"), header=False)
with open(path("g.graph"), "w") as f:
    f.write("%d %d 001\n" % (n, g.number_of_edges()))
    for v in range(n):
        f.write(" ".join("%d 3" % (u + 1) for u in sorted(g[v])) + "\n")

pairs = [("g.edges", "h.edgelist"), ("g.graph", "h.graph"), ("g.g6", "h.edgelist"),
         ("g.col", "h.graph")]
if scipy is not None:
    scipy.io.mmwrite(path("g.mtx"), nx.to_scipy_sparse_array(g, format="coo"), symmetry="symmetric")
    scipy.io.mmwrite(path("h.mtx"), nx.to_scipy_sparse_array(h, nodelist=range(n), format="coo"))
    m = scipy.sparse.coo_matrix(scipy.io.mmread(path("h.mtx")))
    if asRead("h.mtx") != edgeSet(zip(m.row.tolist(), m.col.tolist())):
        fail("h.mtx: grafeq's graph is not scipy's mmread")
    print("scipy's .mtx files are read as mmread reads them")
    pairs += [("g.mtx", "h.mtx"), ("h.mtx", "g.col"), ("g.mtx", "h.graph")]
for a, b in pairs:
    status, out = run(a, b)
    if status != 0 or ISO not in out:
        fail("grafeq %s %s: status %d\n%s" % (a, b, status, out))
    print("grafeq %s %s: surely isomorphic" % (a, b))
status, version = run("--version")
if "nauty" in version:
    status, out = run("-e", "only", "g.edges", "h.graph")
    if status != 0 or ISO not in out:
        fail("grafeq -e only g.edges h.graph: status %d\n%s" % (status, out))
    print("-e only reads them as edge lists")

# The files grafeq writes are read by the peers as the same graph.
status, out = run("-e", "off", "g.col", "h.graph", "-G", "w.edges", "-H", "w.mtx")
if status != 0:
    fail("grafeq -G w.edges -H w.mtx: status %d\n%s" % (status, out))
if edgeSet(nx.read_edgelist(path("w.edges"), nodetype=int).edges()) != edgeSet(g.edges()):
    fail("w.edges is not g for read_edgelist")
if scipy is not None:
    m = scipy.sparse.coo_matrix(scipy.io.mmread(path("w.mtx")))
    if edgeSet(zip(m.row.tolist(), m.col.tolist())) != edgeSet(h.edges()):
        fail("w.mtx is not h for mmread")
print("grafeq's .edges and .mtx are read back by the peers as the same graphs")
graphchk = shutil.which("graphchk")
if graphchk is not None:
    for name in ("g.graph", "h.graph"):
        status, out = run("-e", "off", name, name, "-G", "w.graph")
        for checked in (name, "w.graph"):
            check = subprocess.run([graphchk, path(checked)], capture_output=True, text=True)
            if check.returncode != 0 or "The format of the graph is correct!" not in check.stdout:
                fail("graphchk refuses %s (of %s):\n%s" % (checked, name, check.stdout))
    print("METIS's graphchk finds the METIS files read and grafeq's .graph files correct")
else:
    print("note: METIS's graphchk is not installed (Debian: metis); its check is left out")
