#!/usr/bin/env python3
"""Stand-in for kelvorn that exercises the end-to-end harness itself.

It knows the outputs for the two traces in selftest/cases, worked out by hand,
and fails (exit 1, "FAIL") on anything else, as kelvorn does on a broken
trace. FAKE_KELVORN_MODE selects a faulty behaviour that the harness must
catch:
  swap      answers each known trace with the other one's outputs
  bad-grat  the .grat names a clause that does not exist
"""

import os
import struct
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "selftest", "cases")

# name -> (outputs with the formula, outputs without it); each output is
# (.cnf text, .rup text, GRAT stream in forward order)
KNOWN = {
    # the empty clause is clause 1 of the formula
    "empty_axiom": (("p cnf 1 1\n0\n", "", [6, 0, 5, 1]),
                    ("p cnf 1 1\n0\n", "", [6, 0, 5, 1])),
    # term {1} proves (exists 1 2: 1 or 2); selector 3, certificate x1 = true
    "undeclared_variables": (("p cnf 3 5\n-1 3 0\n-2 3 0\n1 2 -3 0\n-3  0\n1 0\n", "",
                              [6, 0, 1, 5, 0, 1, 1, 0, 5, 4]),
                             ("p cnf 1 2\n-1 0\n1 0\n", "", [6, 0, 1, 2, 0, 5, 1])),
}


def write_outputs(proof, outputs, mode):
    cnf, rup, stream = outputs
    if mode == "bad-grat":
        stream = stream[:-1] + [99]
    with open(proof + ".cnf", "w") as f:
        f.write(cnf)
    with open(proof + ".rup", "w") as f:
        f.write(rup)
    with open(proof + ".grat", "wb") as f:
        f.write(b"".join(struct.pack("<i", v) for v in reversed(stream)))
    with open(proof + ".cert", "w") as f:
        f.write("p cnf 0 0\n")


def main(argv):
    positional = [a for a in argv if not a.startswith("-")]
    proof = positional[0]
    with_formula = len(positional) > 1
    with open(proof) as f:
        text = f.read()
    mode = os.environ.get("FAKE_KELVORN_MODE", "")
    names = sorted(KNOWN)
    for name in names:
        with open(os.path.join(HERE, name + ".qrp")) as f:
            if f.read() != text:
                continue
        if mode == "swap":
            name = names[1 - names.index(name)]
        write_outputs(proof, KNOWN[name][0 if with_formula else 1], mode)
        print("OK")
        return 0
    for suffix in (".rup", ".grat", ".cert"):
        if os.path.exists(proof + suffix):
            os.remove(proof + suffix)
    sys.stderr.write("FAIL\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
