/*
 * Maps TeX command names to Unicode characters and atom classes, and maps characters to the styled
 * letters of the math alphabets. Static row arrays hold the symbols, the operator names and the
 * accents. symbols() and charClasses() build hash tables from the symbol rows on first use, while
 * function() and accent() scan their arrays directly. classOf() gives a typed character the class
 * of the command that produces it, and the delimiter lookups build on both tables. applyVariant()
 * moves Latin letters, digits and Greek into the Mathematical Alphanumeric Symbols block, patches
 * the Letterlike holes, and falls back to the default style when an alphabet lacks a character.
 */
#include "MathSymbols.h"

#include <QHash>
#include <QString>

namespace Quillmox {

namespace {

using C = MathAtomClass;

// One row of the symbol table: the command name without its backslash, which must be ASCII since
// it is read with fromLatin1, the code point it produces, and its TeX atom class.
struct Entry {
    const char *name;
    char32_t ch;
    MathAtomClass atomClass;
};

// Names and classes follow plain TeX, LaTeX, amsmath and amssymb; characters follow the
// unicode-math mapping, which is what OpenType MATH fonts are built for.
const Entry symbolTable[] = {
    // Lower-case Greek (italic by default: mapped at parse time).
    { "alpha", 0x3B1, C::Ord },
    { "beta", 0x3B2, C::Ord },
    { "gamma", 0x3B3, C::Ord },
    { "delta", 0x3B4, C::Ord },
    { "epsilon", 0x3F5, C::Ord },
    { "varepsilon", 0x3B5, C::Ord },
    { "zeta", 0x3B6, C::Ord },
    { "eta", 0x3B7, C::Ord },
    { "theta", 0x3B8, C::Ord },
    { "vartheta", 0x3D1, C::Ord },
    { "iota", 0x3B9, C::Ord },
    { "kappa", 0x3BA, C::Ord },
    { "varkappa", 0x3F0, C::Ord },
    { "lambda", 0x3BB, C::Ord },
    { "mu", 0x3BC, C::Ord },
    { "nu", 0x3BD, C::Ord },
    { "xi", 0x3BE, C::Ord },
    { "omicron", 0x3BF, C::Ord },
    { "pi", 0x3C0, C::Ord },
    { "varpi", 0x3D6, C::Ord },
    { "rho", 0x3C1, C::Ord },
    { "varrho", 0x3F1, C::Ord },
    { "sigma", 0x3C3, C::Ord },
    { "varsigma", 0x3C2, C::Ord },
    { "tau", 0x3C4, C::Ord },
    { "upsilon", 0x3C5, C::Ord },
    { "phi", 0x3D5, C::Ord },
    { "varphi", 0x3C6, C::Ord },
    { "chi", 0x3C7, C::Ord },
    { "psi", 0x3C8, C::Ord },
    { "omega", 0x3C9, C::Ord },
    { "digamma", 0x3DD, C::Ord },
    // Upper-case Greek (upright by default).
    { "Alpha", 0x391, C::Ord },
    { "Beta", 0x392, C::Ord },
    { "Gamma", 0x393, C::Ord },
    { "Delta", 0x394, C::Ord },
    { "Epsilon", 0x395, C::Ord },
    { "Zeta", 0x396, C::Ord },
    { "Eta", 0x397, C::Ord },
    { "Theta", 0x398, C::Ord },
    { "Iota", 0x399, C::Ord },
    { "Kappa", 0x39A, C::Ord },
    { "Lambda", 0x39B, C::Ord },
    { "Mu", 0x39C, C::Ord },
    { "Nu", 0x39D, C::Ord },
    { "Xi", 0x39E, C::Ord },
    { "Omicron", 0x39F, C::Ord },
    { "Pi", 0x3A0, C::Ord },
    { "Rho", 0x3A1, C::Ord },
    { "Sigma", 0x3A3, C::Ord },
    { "Tau", 0x3A4, C::Ord },
    { "Upsilon", 0x3A5, C::Ord },
    { "Phi", 0x3A6, C::Ord },
    { "Chi", 0x3A7, C::Ord },
    { "Psi", 0x3A8, C::Ord },
    { "Omega", 0x3A9, C::Ord },
    { "varGamma", 0x1D6E4, C::Ord },
    { "varDelta", 0x1D6E5, C::Ord },
    { "varTheta", 0x1D6E9, C::Ord },
    { "varLambda", 0x1D6EC, C::Ord },
    { "varXi", 0x1D6EF, C::Ord },
    { "varPi", 0x1D6F1, C::Ord },
    { "varSigma", 0x1D6F4, C::Ord },
    { "varUpsilon", 0x1D6F6, C::Ord },
    { "varPhi", 0x1D6F7, C::Ord },
    { "varPsi", 0x1D6F9, C::Ord },
    { "varOmega", 0x1D6FA, C::Ord },
    // Relations.
    { "lt", 0x3C, C::Rel },
    { "gt", 0x3E, C::Rel },
    { "Join", 0x2A1D, C::Rel },
    { "le", 0x2264, C::Rel },
    { "leq", 0x2264, C::Rel },
    { "ge", 0x2265, C::Rel },
    { "geq", 0x2265, C::Rel },
    { "ne", 0x2260, C::Rel },
    { "neq", 0x2260, C::Rel },
    { "approx", 0x2248, C::Rel },
    { "approxeq", 0x224A, C::Rel },
    { "sim", 0x223C, C::Rel },
    { "simeq", 0x2243, C::Rel },
    { "cong", 0x2245, C::Rel },
    { "equiv", 0x2261, C::Rel },
    { "propto", 0x221D, C::Rel },
    { "varpropto", 0x221D, C::Rel },
    { "in", 0x2208, C::Rel },
    { "notin", 0x2209, C::Rel },
    { "ni", 0x220B, C::Rel },
    { "owns", 0x220B, C::Rel },
    { "subset", 0x2282, C::Rel },
    { "subseteq", 0x2286, C::Rel },
    { "supset", 0x2283, C::Rel },
    { "supseteq", 0x2287, C::Rel },
    { "subsetneq", 0x228A, C::Rel },
    { "varsubsetneq", 0x228A, C::Rel }, // no installed font maps its variation sequence
    { "supsetneq", 0x228B, C::Rel },
    { "nsubseteq", 0x2288, C::Rel },
    { "nsupseteq", 0x2289, C::Rel },
    { "sqsubset", 0x228F, C::Rel },
    { "sqsupset", 0x2290, C::Rel },
    { "sqsubseteq", 0x2291, C::Rel },
    { "sqsupseteq", 0x2292, C::Rel },
    { "mid", 0x2223, C::Rel },
    { "nmid", 0x2224, C::Rel },
    { "parallel", 0x2225, C::Rel },
    { "nparallel", 0x2226, C::Rel },
    { "perp", 0x27C2, C::Rel },
    { "ll", 0x226A, C::Rel },
    { "gg", 0x226B, C::Rel },
    { "lll", 0x22D8, C::Rel },
    { "ggg", 0x22D9, C::Rel },
    { "prec", 0x227A, C::Rel },
    { "succ", 0x227B, C::Rel },
    { "preceq", 0x2AAF, C::Rel },
    { "succeq", 0x2AB0, C::Rel },
    { "models", 0x22A7, C::Rel },
    { "vdash", 0x22A2, C::Rel },
    { "dashv", 0x22A3, C::Rel },
    { "vDash", 0x22A8, C::Rel },
    { "Vdash", 0x22A9, C::Rel },
    { "triangleq", 0x225C, C::Rel },
    { "coloneqq", 0x2254, C::Rel },
    { "eqqcolon", 0x2255, C::Rel },
    { "coloneq", 0x2254, C::Rel },
    { "doteq", 0x2250, C::Rel },
    { "asymp", 0x224D, C::Rel },
    { "bowtie", 0x22C8, C::Rel },
    { "smile", 0x2323, C::Rel },
    { "frown", 0x2322, C::Rel },
    { "lesssim", 0x2272, C::Rel },
    { "lessapprox", 0x2A85, C::Rel },
    { "gtrsim", 0x2273, C::Rel },
    { "leqslant", 0x2A7D, C::Rel },
    { "geqslant", 0x2A7E, C::Rel },
    { "leqq", 0x2266, C::Rel },
    { "geqq", 0x2267, C::Rel },
    { "nleq", 0x2270, C::Rel },
    { "ngeq", 0x2271, C::Rel },
    { "nless", 0x226E, C::Rel },
    { "ngtr", 0x226F, C::Rel },
    { "lneq", 0x2A87, C::Rel },
    { "gneq", 0x2A88, C::Rel },
    { "nsim", 0x2241, C::Rel },
    { "ncong", 0x2247, C::Rel },
    { "therefore", 0x2234, C::Rel },
    { "because", 0x2235, C::Rel },
    { "backsim", 0x223D, C::Rel },
    { "bumpeq", 0x224F, C::Rel },
    { "circeq", 0x2257, C::Rel },
    { "eqcirc", 0x2256, C::Rel },
    { "risingdotseq", 0x2253, C::Rel },
    { "fallingdotseq", 0x2252, C::Rel },
    { "trianglelefteq", 0x22B4, C::Rel },
    { "trianglerighteq", 0x22B5, C::Rel },
    { "vartriangleleft", 0x22B2, C::Rel },
    { "vartriangleright", 0x22B3, C::Rel },
    { "lessgtr", 0x2276, C::Rel },
    { "gtrless", 0x2277, C::Rel },
    { "lesseqgtr", 0x22DA, C::Rel },
    { "gtreqless", 0x22DB, C::Rel },
    { "preccurlyeq", 0x227C, C::Rel },
    { "succcurlyeq", 0x227D, C::Rel },
    { "precsim", 0x227E, C::Rel },
    { "succsim", 0x227F, C::Rel },
    { "Subset", 0x22D0, C::Rel },
    { "Supset", 0x22D1, C::Rel },
    { "pitchfork", 0x22D4, C::Rel },
    { "shortmid", 0x2223, C::Rel },
    { "shortparallel", 0x2225, C::Rel },
    { "between", 0x226C, C::Rel },
    { "eqsim", 0x2242, C::Rel },
    { "Doteq", 0x2251, C::Rel },
    { "doteqdot", 0x2251, C::Rel },
    { "thicksim", 0x223C, C::Rel },
    { "thickapprox", 0x2248, C::Rel },
    { "nprec", 0x2280, C::Rel },
    { "nsucc", 0x2281, C::Rel },
    { "nvdash", 0x22AC, C::Rel },
    { "nvDash", 0x22AD, C::Rel },
    { "nsubset", 0x2284, C::Rel },
    { "nsupset", 0x2285, C::Rel },
    { "ntriangleleft", 0x22EA, C::Rel },
    { "ntriangleright", 0x22EB, C::Rel },
    { "colon", 0x3A, C::Punct },
    { "dblcolon", 0x2237, C::Rel },
    { "Colon", 0x2237, C::Rel },
    { "approxcolon", 0x2248, C::Rel },
    { "propto", 0x221D, C::Rel },
    // Arrows (relations).
    { "to", 0x2192, C::Rel },
    { "gets", 0x2190, C::Rel },
    { "rightarrow", 0x2192, C::Rel },
    { "leftarrow", 0x2190, C::Rel },
    { "leftrightarrow", 0x2194, C::Rel },
    { "Rightarrow", 0x21D2, C::Rel },
    { "Leftarrow", 0x21D0, C::Rel },
    { "Leftrightarrow", 0x21D4, C::Rel },
    { "mapsto", 0x21A6, C::Rel },
    { "longmapsto", 0x27FC, C::Rel },
    { "mapsfrom", 0x21A4, C::Rel },
    { "longrightarrow", 0x27F6, C::Rel },
    { "longleftarrow", 0x27F5, C::Rel },
    { "longleftrightarrow", 0x27F7, C::Rel },
    { "Longrightarrow", 0x27F9, C::Rel },
    { "Longleftarrow", 0x27F8, C::Rel },
    { "Longleftrightarrow", 0x27FA, C::Rel },
    { "hookrightarrow", 0x21AA, C::Rel },
    { "hookleftarrow", 0x21A9, C::Rel },
    { "uparrow", 0x2191, C::Rel },
    { "downarrow", 0x2193, C::Rel },
    { "updownarrow", 0x2195, C::Rel },
    { "Uparrow", 0x21D1, C::Rel },
    { "Downarrow", 0x21D3, C::Rel },
    { "Updownarrow", 0x21D5, C::Rel },
    { "nearrow", 0x2197, C::Rel },
    { "searrow", 0x2198, C::Rel },
    { "swarrow", 0x2199, C::Rel },
    { "nwarrow", 0x2196, C::Rel },
    { "leftharpoonup", 0x21BC, C::Rel },
    { "leftharpoondown", 0x21BD, C::Rel },
    { "rightharpoonup", 0x21C0, C::Rel },
    { "rightharpoondown", 0x21C1, C::Rel },
    { "upharpoonleft", 0x21BF, C::Rel },
    { "upharpoonright", 0x21BE, C::Rel },
    { "downharpoonleft", 0x21C3, C::Rel },
    { "downharpoonright", 0x21C2, C::Rel },
    { "rightleftharpoons", 0x21CC, C::Rel },
    { "leftrightharpoons", 0x21CB, C::Rel },
    { "rightrightarrows", 0x21C9, C::Rel },
    { "leftleftarrows", 0x21C7, C::Rel },
    { "rightleftarrows", 0x21C4, C::Rel },
    { "leftrightarrows", 0x21C6, C::Rel },
    { "upuparrows", 0x21C8, C::Rel },
    { "downdownarrows", 0x21CA, C::Rel },
    { "twoheadrightarrow", 0x21A0, C::Rel },
    { "twoheadleftarrow", 0x219E, C::Rel },
    { "rightsquigarrow", 0x21DD, C::Rel },
    { "leadsto", 0x21DD, C::Rel },
    { "leftrightsquigarrow", 0x21AD, C::Rel },
    { "Lsh", 0x21B0, C::Rel },
    { "Rsh", 0x21B1, C::Rel },
    { "curvearrowright", 0x21B7, C::Rel },
    { "curvearrowleft", 0x21B6, C::Rel },
    { "circlearrowright", 0x21BB, C::Rel },
    { "circlearrowleft", 0x21BA, C::Rel },
    { "nrightarrow", 0x219B, C::Rel },
    { "nleftarrow", 0x219A, C::Rel },
    { "nRightarrow", 0x21CF, C::Rel },
    { "nLeftarrow", 0x21CD, C::Rel },
    { "nLeftrightarrow", 0x21CE, C::Rel },
    { "nleftrightarrow", 0x21AE, C::Rel },
    { "Rrightarrow", 0x21DB, C::Rel },
    { "Lleftarrow", 0x21DA, C::Rel },
    { "leftarrowtail", 0x21A2, C::Rel },
    { "rightarrowtail", 0x21A3, C::Rel },
    { "looparrowright", 0x21AC, C::Rel },
    { "looparrowleft", 0x21AB, C::Rel },
    { "dashrightarrow", 0x21E2, C::Rel },
    { "dashleftarrow", 0x21E0, C::Rel },
    { "multimap", 0x22B8, C::Rel },
    // Binary operators.
    { "pm", 0xB1, C::Bin },
    { "mp", 0x2213, C::Bin },
    { "times", 0xD7, C::Bin },
    { "div", 0xF7, C::Bin },
    { "cdot", 0x22C5, C::Bin },
    { "cdotp", 0x22C5, C::Punct },
    { "centerdot", 0x22C5, C::Bin },
    { "circ", 0x2218, C::Bin },
    { "ast", 0x2217, C::Bin },
    { "star", 0x22C6, C::Bin },
    { "bullet", 0x2219, C::Bin },
    { "oplus", 0x2295, C::Bin },
    { "ominus", 0x2296, C::Bin },
    { "otimes", 0x2297, C::Bin },
    { "oslash", 0x2298, C::Bin },
    { "odot", 0x2299, C::Bin },
    { "cup", 0x222A, C::Bin },
    { "cap", 0x2229, C::Bin },
    { "wedge", 0x2227, C::Bin },
    { "land", 0x2227, C::Bin },
    { "vee", 0x2228, C::Bin },
    { "lor", 0x2228, C::Bin },
    { "setminus", 0x2216, C::Bin },
    { "smallsetminus", 0x2216, C::Bin },
    { "sqcup", 0x2294, C::Bin },
    { "sqcap", 0x2293, C::Bin },
    { "uplus", 0x228E, C::Bin },
    { "amalg", 0x2A3F, C::Bin },
    { "diamond", 0x22C4, C::Bin },
    { "bigtriangleup", 0x25B3, C::Bin },
    { "bigtriangledown", 0x25BD, C::Bin },
    { "triangleleft", 0x25C1, C::Bin },
    { "triangleright", 0x25B7, C::Bin },
    { "lhd", 0x22B2, C::Bin },
    { "rhd", 0x22B3, C::Bin },
    { "unlhd", 0x22B4, C::Bin },
    { "unrhd", 0x22B5, C::Bin },
    { "dagger", 0x2020, C::Bin },
    { "ddagger", 0x2021, C::Bin },
    { "wr", 0x2240, C::Bin },
    { "bigcirc", 0x25EF, C::Bin },
    { "circledast", 0x229B, C::Bin },
    { "circledcirc", 0x229A, C::Bin },
    { "circleddash", 0x229D, C::Bin },
    { "boxplus", 0x229E, C::Bin },
    { "boxminus", 0x229F, C::Bin },
    { "boxtimes", 0x22A0, C::Bin },
    { "boxdot", 0x22A1, C::Bin },
    { "dotplus", 0x2214, C::Bin },
    { "ltimes", 0x22C9, C::Bin },
    { "rtimes", 0x22CA, C::Bin },
    { "intercal", 0x22BA, C::Bin },
    { "barwedge", 0x22BC, C::Bin },
    { "veebar", 0x22BB, C::Bin },
    { "curlywedge", 0x22CF, C::Bin },
    { "curlyvee", 0x22CE, C::Bin },
    { "divideontimes", 0x22C7, C::Bin },
    { "doublebarwedge", 0x2A5E, C::Bin },
    { "leftthreetimes", 0x22CB, C::Bin },
    { "rightthreetimes", 0x22CC, C::Bin },
    { "Cup", 0x22D3, C::Bin },
    { "Cap", 0x22D2, C::Bin },
    // Ordinary symbols.
    { "infty", 0x221E, C::Ord },
    { "partial", 0x1D715, C::Ord },
    { "nabla", 0x2207, C::Ord },
    { "forall", 0x2200, C::Ord },
    { "exists", 0x2203, C::Ord },
    { "nexists", 0x2204, C::Ord },
    { "emptyset", 0x2205, C::Ord },
    { "varnothing", 0x2300, C::Ord },
    { "ell", 0x2113, C::Ord },
    { "hbar", 0x210F, C::Ord },
    { "hslash", 0x210F, C::Ord },
    { "imath", 0x1D6A4, C::Ord },
    { "jmath", 0x1D6A5, C::Ord },
    { "Re", 0x211C, C::Ord },
    { "Im", 0x2111, C::Ord },
    { "aleph", 0x2135, C::Ord },
    { "beth", 0x2136, C::Ord },
    { "gimel", 0x2137, C::Ord },
    { "daleth", 0x2138, C::Ord },
    { "wp", 0x2118, C::Ord },
    { "neg", 0xAC, C::Ord },
    { "lnot", 0xAC, C::Ord },
    { "top", 0x22A4, C::Ord },
    { "bot", 0x22A5, C::Ord },
    { "angle", 0x2220, C::Ord },
    { "measuredangle", 0x2221, C::Ord },
    { "sphericalangle", 0x2222, C::Ord },
    { "triangle", 0x25B3, C::Ord },
    { "vartriangle", 0x25B3, C::Ord },
    { "triangledown", 0x25BD, C::Ord },
    { "blacktriangle", 0x25B2, C::Ord },
    { "blacktriangledown", 0x25BC, C::Ord },
    { "prime", 0x2032, C::Ord },
    { "backprime", 0x2035, C::Ord },
    { "vdots", 0x22EE, C::Ord },
    { "ldots", 0x2026, C::Inner },
    { "cdots", 0x22EF, C::Inner },
    { "ddots", 0x22F1, C::Inner },
    { "dots", 0x2026, C::Inner },
    { "dotsc", 0x2026, C::Inner },
    { "dotso", 0x2026, C::Inner },
    { "dotsm", 0x22EF, C::Inner },
    { "dotsb", 0x22EF, C::Inner },
    { "dotsi", 0x22EF, C::Inner },
    { "mathellipsis", 0x2026, C::Inner },
    { "iddots", 0x22F0, C::Inner },
    { "ldotp", 0x2E, C::Punct },
    { "cdotp", 0x22C5, C::Punct },
    { "Diamond", 0x25C7, C::Ord },
    { "#", 0x23, C::Ord },
    { "$", 0x24, C::Ord },
    { "%", 0x25, C::Ord },
    { "&", 0x26, C::Ord },
    { "_", 0x5F, C::Ord },
    { "flat", 0x266D, C::Ord },
    { "natural", 0x266E, C::Ord },
    { "sharp", 0x266F, C::Ord },
    { "clubsuit", 0x2663, C::Ord },
    { "diamondsuit", 0x2662, C::Ord },
    { "heartsuit", 0x2661, C::Ord },
    { "spadesuit", 0x2660, C::Ord },
    { "surd", 0x221A, C::Ord },
    { "Box", 0x25A1, C::Ord },
    { "square", 0x25A1, C::Ord },
    { "blacksquare", 0x25A0, C::Ord },
    { "checkmark", 0x2713, C::Ord },
    { "mho", 0x2127, C::Ord },
    { "eth", 0xF0, C::Ord },
    { "complement", 0x2201, C::Ord },
    { "degree", 0xB0, C::Ord },
    { "diagup", 0x2571, C::Ord },
    { "diagdown", 0x2572, C::Ord },
    { "lozenge", 0x25CA, C::Ord },
    { "blacklozenge", 0x29EB, C::Ord },
    { "bigstar", 0x2605, C::Ord },
    { "S", 0xA7, C::Ord },
    { "P", 0xB6, C::Ord },
    { "copyright", 0xA9, C::Ord },
    { "pounds", 0xA3, C::Ord },
    { "yen", 0xA5, C::Ord },
    { "maltese", 0x2720, C::Ord },
    { "circledS", 0x24C8, C::Ord },
    { "Finv", 0x2132, C::Ord },
    { "Game", 0x2141, C::Ord },
    { "varclubsuit", 0x2667, C::Ord },
    { "vardiamondsuit", 0x2666, C::Ord },
    { "varheartsuit", 0x2665, C::Ord },
    { "varspadesuit", 0x2664, C::Ord },
    { "backslash", 0x5C, C::Ord },
    { "vert", 0x7C, C::Ord },
    { "Vert", 0x2016, C::Ord },
    { "|", 0x2016, C::Ord },
    { "textbraceleft", 0x7B, C::Open },
    { "textbraceright", 0x7D, C::Close },
    { "textbackslash", 0x5C, C::Ord },
    { "textasciitilde", 0x7E, C::Ord },
    { "textasciicircum", 0x5E, C::Ord },
    { "textunderscore", 0x5F, C::Ord },
    { "textbar", 0x7C, C::Ord },
    { "textdollar", 0x24, C::Ord },
    { "textless", 0x3C, C::Rel },
    { "textgreater", 0x3E, C::Rel },
    { "dag", 0x2020, C::Ord },
    { "ddag", 0x2021, C::Ord },
    { "minuso", 0x29B5, C::Ord },
    { "infin", 0x221E, C::Ord },
    // Delimiters.
    { "{", 0x7B, C::Open },
    { "}", 0x7D, C::Close },
    { "lbrace", 0x7B, C::Open },
    { "rbrace", 0x7D, C::Close },
    { "lbrack", 0x5B, C::Open },
    { "rbrack", 0x5D, C::Close },
    { "langle", 0x27E8, C::Open },
    { "rangle", 0x27E9, C::Close },
    { "lfloor", 0x230A, C::Open },
    { "rfloor", 0x230B, C::Close },
    { "lceil", 0x2308, C::Open },
    { "rceil", 0x2309, C::Close },
    { "lvert", 0x7C, C::Open },
    { "rvert", 0x7C, C::Close },
    { "lVert", 0x2016, C::Open },
    { "rVert", 0x2016, C::Close },
    { "lgroup", 0x27EE, C::Open },
    { "rgroup", 0x27EF, C::Close },
    { "lmoustache", 0x23B0, C::Open },
    { "rmoustache", 0x23B1, C::Close },
    { "llbracket", 0x27E6, C::Open },
    { "rrbracket", 0x27E7, C::Close },
    { "ulcorner", 0x231C, C::Open },
    { "urcorner", 0x231D, C::Close },
    { "llcorner", 0x231E, C::Open },
    { "lrcorner", 0x231F, C::Close },
    // Big operators.
    { "sum", 0x2211, C::Op },
    { "prod", 0x220F, C::Op },
    { "coprod", 0x2210, C::Op },
    { "int", 0x222B, C::Op },
    { "intop", 0x222B, C::Op },
    { "iint", 0x222C, C::Op },
    { "iiint", 0x222D, C::Op },
    { "iiiint", 0x2A0C, C::Op },
    { "oint", 0x222E, C::Op },
    { "oiint", 0x222F, C::Op },
    { "oiiint", 0x2230, C::Op },
    { "smallint", 0x222B, C::Op },
    { "bigcup", 0x22C3, C::Op },
    { "bigcap", 0x22C2, C::Op },
    { "bigoplus", 0x2A01, C::Op },
    { "bigotimes", 0x2A02, C::Op },
    { "bigodot", 0x2A00, C::Op },
    { "bigvee", 0x22C1, C::Op },
    { "bigwedge", 0x22C0, C::Op },
    { "bigsqcup", 0x2A06, C::Op },
    { "biguplus", 0x2A04, C::Op },
    { "bigsqcap", 0x2A05, C::Op },
};

// Built once, on the first call, from symbolTable; C++ guarantees that a function-local static is
// initialised only once, even with concurrent callers. Every row sets found to true so callers can
// tell a hit from the empty Symbol that symbol() returns for unknown names. A name with two rows,
// such as propto or cdotp, keeps its later row, because insert replaces the existing entry.
const QHash<QString, MathSymbols::Symbol> &symbols()
{
    static const QHash<QString, MathSymbols::Symbol> table = [] {
        QHash<QString, MathSymbols::Symbol> t;
        t.reserve(int(std::size(symbolTable)));
        for (const Entry &e : symbolTable)
            t.insert(QString::fromLatin1(e.name), { e.ch, e.atomClass, true });
        return t;
    }();
    return table;
}

// Gives the class of a character typed directly, rather than named by a command.
const QHash<char32_t, MathAtomClass> &charClasses()
{
    static const QHash<char32_t, MathAtomClass> table = [] {
        QHash<char32_t, MathAtomClass> t;
        // Only the first row for a non-ASCII character counts. U+22C5 appears as cdot (Bin) before
        // cdotp (Punct), so a typed U+22C5 is Bin. ASCII rows are skipped, so "lt" does not make <
        // a relation here; the explicit list below decides that.
        for (const Entry &e : symbolTable) {
            // Characters typed directly take the class of their command; ASCII keeps TeX's own.
            if (e.ch >= 0x80 && !t.contains(e.ch))
                t.insert(e.ch, e.atomClass);
        }
        // These entries are inserted last, so they override any class taken from the table; for
        // example, U+00B7 becomes Bin and U+2016 Ord. The minus sign U+2212 is Bin like '-', and !
        // and ? are Close.
        const std::pair<char32_t, MathAtomClass> ascii[] = {
            { '+', C::Bin },
            { '-', C::Bin },
            { '*', C::Bin },
            { 0x2212, C::Bin },
            { '=', C::Rel },
            { '<', C::Rel },
            { '>', C::Rel },
            { ':', C::Rel },
            { '(', C::Open },
            { '[', C::Open },
            { ')', C::Close },
            { ']', C::Close },
            { '!', C::Close },
            { '?', C::Close },
            { ',', C::Punct },
            { ';', C::Punct },
            { '{', C::Open },
            { '}', C::Close },
            { 0x2016, C::Ord },
            { 0x2026, C::Inner },
            { 0x22EF, C::Inner },
            { 0x00B7, C::Bin },
            { 0x2223, C::Rel },
        };
        for (const auto &[ch, cls] : ascii)
            t.insert(ch, cls);
        return t;
    }();
    return table;
}

// One named operator: the command name, the text it is set in, and its limits flag. Two-word names
// such as limsup are written with a thin space, U+2009, between the words.
struct FunctionEntry {
    const char *name;
    const char *text;
    bool limits;
};

// limits is true only for the rows from det to the end of the table. The trigonometric, hyperbolic
// and logarithm names have false.
const FunctionEntry functionTable[] = {
    { "sin", "sin", false },
    { "cos", "cos", false },
    { "tan", "tan", false },
    { "cot", "cot", false },
    { "sec", "sec", false },
    { "csc", "csc", false },
    { "arcsin", "arcsin", false },
    { "arccos", "arccos", false },
    { "arctan", "arctan", false },
    { "arccot", "arccot", false },
    { "sinh", "sinh", false },
    { "cosh", "cosh", false },
    { "tanh", "tanh", false },
    { "coth", "coth", false },
    { "sech", "sech", false },
    { "csch", "csch", false },
    { "log", "log", false },
    { "ln", "ln", false },
    { "lg", "lg", false },
    { "exp", "exp", false },
    { "dim", "dim", false },
    { "ker", "ker", false },
    { "deg", "deg", false },
    { "hom", "hom", false },
    { "arg", "arg", false },
    { "tg", "tg", false },
    { "ctg", "ctg", false },
    { "sgn", "sgn", false },
    { "det", "det", true },
    { "gcd", "gcd", true },
    { "Pr", "Pr", true },
    { "max", "max", true },
    { "min", "min", true },
    { "sup", "sup", true },
    { "inf", "inf", true },
    { "lim", "lim", true },
    { "limsup", "lim\u2009sup", true },
    { "liminf", "lim\u2009inf", true },
    { "injlim", "inj\u2009lim", true },
    { "projlim", "proj\u2009lim", true },
    { "argmax", "arg\u2009max", true },
    { "argmin", "arg\u2009min", true },
};

// One accent command: its combining character, and whether it is a wide form.
struct AccentEntry {
    const char *name;
    char32_t ch;
    bool wide;
};

// Several rows share a character and differ only in wide. hat and widehat both give U+0302, and
// vec and overrightarrow both give U+20D7.
const AccentEntry accentTable[] = {
    { "hat", 0x302, false },
    { "widehat", 0x302, true },
    { "check", 0x30C, false },
    { "widecheck", 0x30C, true },
    { "tilde", 0x303, false },
    { "widetilde", 0x303, true },
    { "bar", 0x304, false },
    { "vec", 0x20D7, false },
    { "dot", 0x307, false },
    { "ddot", 0x308, false },
    { "dddot", 0x20DB, false },
    { "ddddot", 0x20DC, false },
    { "breve", 0x306, false },
    { "acute", 0x301, false },
    { "grave", 0x300, false },
    { "mathring", 0x30A, false },
    { "overrightarrow", 0x20D7, true },
    { "overleftarrow", 0x20D6, true },
    { "overleftrightarrow", 0x20E1, true },
    { "overrightharpoon", 0x20D1, true },
    { "overleftharpoon", 0x20D0, true },
    { "widebar", 0x305, true },
};

// Both ends are inclusive.
bool inRange(char32_t ch, char32_t first, char32_t last)
{
    return ch >= first && ch <= last;
}

// Letters of the math alphabets that Unicode placed in the Letterlike Symbols block before the
// Mathematical Alphanumeric Symbols block existed: the block leaves holes at their positions.
char32_t letterlikeHole(char32_t mapped)
{
    // Takes a code point computed as base plus offset and, when that slot is one of the block's
    // holes, replaces it with the Letterlike Symbols character. Any other value is returned as it
    // is. Example: italic h is 0x1D434 + 26 + 7 = 0x1D455, which becomes U+210E.
    switch (mapped) {
    case 0x1D455:
        return 0x210E; // italic h
    case 0x1D49D:
        return 0x212C; // script B
    case 0x1D4A0:
        return 0x2130; // script E
    case 0x1D4A1:
        return 0x2131; // script F
    case 0x1D4A3:
        return 0x210B; // script H
    case 0x1D4A4:
        return 0x2110; // script I
    case 0x1D4A7:
        return 0x2112; // script L
    case 0x1D4A8:
        return 0x2133; // script M
    case 0x1D4AD:
        return 0x211B; // script R
    case 0x1D4BA:
        return 0x212F; // script e
    case 0x1D4BC:
        return 0x210A; // script g
    case 0x1D4C4:
        return 0x2134; // script o
    case 0x1D506:
        return 0x212D; // fraktur C
    case 0x1D50B:
        return 0x210C; // fraktur H
    case 0x1D50C:
        return 0x2111; // fraktur I
    case 0x1D515:
        return 0x211C; // fraktur R
    case 0x1D51D:
        return 0x2128; // fraktur Z
    case 0x1D53A:
        return 0x2102; // double-struck C
    case 0x1D53F:
        return 0x210D; // double-struck H
    case 0x1D545:
        return 0x2115; // double-struck N
    case 0x1D547:
        return 0x2119; // double-struck P
    case 0x1D548:
        return 0x211A; // double-struck Q
    case 0x1D549:
        return 0x211D; // double-struck R
    case 0x1D551:
        return 0x2124; // double-struck Z
    default:
        return mapped;
    }
}

// Index of a Greek letter (or one of the symbols that share the Greek ranges of the
// Mathematical Alphanumeric block), -1 otherwise: capitals 0..25, small letters 26..57.
int greekIndex(char32_t ch)
{
    // Capitals 0x391..0x3A9 map to 0..24 by their offset, except 0x3A2, whose index 17 belongs to
    // the capital theta symbol U+03F4 below. Example: Sigma U+03A3 gives 18, and Omega U+03A9
    // gives 24.
    if (inRange(ch, 0x391, 0x3A9) && ch != 0x3A2)
        return int(ch - 0x391);
    // The symbol letters take the indices the alphanumeric block gives them: 25 straight after the
    // capitals, and 51..57 after the small letters.
    switch (ch) {
    case 0x3F4:
        return 17; // capital theta symbol
    case 0x2207:
        return 25; // nabla
    case 0x2202:
        return 51; // partial
    case 0x3F5:
        return 52; // lunate epsilon
    case 0x3D1:
        return 53; // theta symbol
    case 0x3F0:
        return 54; // kappa symbol
    case 0x3D5:
        return 55; // phi symbol
    case 0x3F1:
        return 56; // rho symbol
    case 0x3D6:
        return 57; // pi symbol
    default:
        break;
    }
    // Small letters 0x3B1..0x3C9 map to 26..50; alpha gives 26 and omega gives 50.
    if (inRange(ch, 0x3B1, 0x3C9))
        return int(ch - 0x3B1) + 26;
    return -1;
}

// The plain character behind an italic Greek letter or symbol the symbol table produced.
char32_t plainGreek(char32_t ch)
{
    // Inverts the italic mapping that applyVariant uses, since the offset from U+1D6E2 is a
    // greekIndex. Examples: U+1D6FC has offset 26 and gives plain alpha U+03B1; \partial's U+1D715
    // has offset 51 and gives U+2202; \varGamma's U+1D6E4 has offset 2 and gives U+0393.
    // Characters outside the range come back unchanged.
    if (inRange(ch, 0x1D6E2, 0x1D71B)) { // italic Greek range
        const int index = int(ch - 0x1D6E2);
        // Index 17 maps back to U+03F4, not to 0x3A2.
        if (index < 25)
            return index == 17 ? 0x3F4 : 0x391 + char32_t(index);
        if (index == 25)
            return 0x2207;
        static const char32_t tail[] = { 0x2202, 0x3F5, 0x3D1, 0x3F0, 0x3D5, 0x3F1, 0x3D6 };
        if (index >= 51)
            return tail[index - 51];
        return 0x3B1 + char32_t(index - 26);
    }
    return ch;
}

} // namespace

MathSymbols::Symbol MathSymbols::symbol(QStringView name)
{
    // The lookup needs a QString, so the view is copied into one on every call. An unknown name
    // gives an empty Symbol {}, and callers test found.
    const auto &table = symbols();
    const auto it = table.constFind(name.toString());
    return it == table.constEnd() ? Symbol {} : it.value();
}

MathAtomClass MathSymbols::classOf(char32_t ch)
{
    const auto &table = charClasses();
    const auto it = table.constFind(ch);
    // Characters in neither list, such as Latin letters and digits, are Ord.
    return it == table.constEnd() ? MathAtomClass::Ord : it.value();
}

bool MathSymbols::isLargeOperator(char32_t ch)
{
    // True for the n-ary operators in these Unicode ranges, which cover the sums, products,
    // integrals and big set and circled operators that the symbol table names, such as \sum U+2211
    // and \bigoplus U+2A01.
    return inRange(ch, 0x220F, 0x2211) || inRange(ch, 0x222B, 0x2233) || inRange(ch, 0x22C0, 0x22C3)
        || inRange(ch, 0x2A00, 0x2A0C) || ch == 0x2A11 || inRange(ch, 0x2A15, 0x2A1C);
}

bool MathSymbols::isIntegral(char32_t ch)
{
    // A subset of isLargeOperator holding only the integral ranges: \int U+222B and \iiiint U+2A0C
    // pass, while \sum does not.
    return inRange(ch, 0x222B, 0x2233) || ch == 0x2A0C || ch == 0x2A11
        || inRange(ch, 0x2A15, 0x2A1C);
}

MathSymbols::Function MathSymbols::function(QStringView name)
{
    // A linear scan of functionTable. An unknown name gives an empty Function {}.
    for (const FunctionEntry &f : functionTable) {
        if (name == QLatin1String(f.name))
            return { f.text, f.limits };
    }
    return {};
}

char32_t MathSymbols::accent(QStringView name, bool *wide)
{
    // For an unknown name this returns 0 and leaves *wide untouched. wide may be null when the
    // caller does not need it.
    for (const AccentEntry &a : accentTable) {
        if (name == QLatin1String(a.name)) {
            if (wide)
                *wide = a.wide;
            return a.ch;
        }
    }
    return 0;
}

char32_t MathSymbols::delimiterChar(QStringView text)
{
    // Accepts exactly one code point: either one UTF-16 unit or a surrogate pair for a character
    // beyond U+FFFF. Longer text is never a delimiter and gives 0.
    if (text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate())) {
        // toUcs4 joins a surrogate pair into one code point, and value(0) gives 0 when the result
        // is empty.
        const char32_t ch = text.toUcs4().value(0);
        switch (ch) {
        // '.' maps to 0xFFFF rather than to 0, which this function returns when the text is not a
        // delimiter.
        case '.':
            return 0xFFFF;
        case '(':
        case ')':
        case '[':
        case ']':
        case '|':
        case '/':
        case '<':
        case '>':
            // < and > become the angle brackets U+27E8 and U+27E9. The other listed ASCII
            // characters are their own delimiter.
            return ch == '<' ? 0x27E8 : ch == '>' ? 0x27E9 : ch;
        default:
            break;
        }
        const MathAtomClass cls = classOf(ch);
        // Any other character qualifies by its class (Open or Close from classOf), as a double
        // bar, as U+2223 or U+2225, or as any arrow in U+2190..U+21FF.
        if (cls == MathAtomClass::Open || cls == MathAtomClass::Close || ch == 0x2016
            || ch == 0x2223 || ch == 0x2225 || inRange(ch, 0x2190, 0x21FF))
            return ch;
    }
    return 0;
}

char32_t MathSymbols::delimiterCommand(QStringView text)
{
    // These names are handled before the table lookup because their rows are not Open or Close:
    // \backslash, \vert and \Vert are Ord and \mid is Rel, so the class test below would reject
    // them.
    if (text == QLatin1String("backslash"))
        return 0x5C;
    if (text == QLatin1String("|") || text == QLatin1String("Vert")
        || text == QLatin1String("lVert") || text == QLatin1String("rVert"))
        return 0x2016;
    if (text == QLatin1String("vert") || text == QLatin1String("lvert")
        || text == QLatin1String("rvert") || text == QLatin1String("mid"))
        return 0x7C;
    const Symbol s = symbol(text);
    if (!s.found)
        return 0;
    if (s.atomClass == MathAtomClass::Open || s.atomClass == MathAtomClass::Close)
        return s.ch;
    if (inRange(s.ch, 0x2191, 0x2195) || inRange(s.ch, 0x21D1, 0x21D5) || s.ch == 0x2225)
        return s.ch;
    return 0;
}

char32_t MathSymbols::applyVariant(char32_t ch, Variant variant)
{
    const bool upper = inRange(ch, 'A', 'Z');
    const bool lower = inRange(ch, 'a', 'z');
    const bool digit = inRange(ch, '0', '9');
    const char32_t plain = plainGreek(ch);
    // greek is taken from the plain form, so italic Greek from the table is classified like the
    // letter it stands for.
    const int greek = greekIndex(plain);
    // latin maps an ASCII letter into an alphabet whose capital A is at capitalA: capitals go by
    // their offset, small letters start 26 further on, and the result is then patched for
    // Letterlike holes. It gives 0 for anything else, which makes the variant fall back. Example:
    // bold b is 0x1D400 + 26 + 1 = 0x1D41B.
    const auto latin = [&](char32_t capitalA) -> char32_t {
        if (upper)
            return letterlikeHole(capitalA + (ch - 'A'));
        if (lower)
            return letterlikeHole(capitalA + 26 + (ch - 'a'));
        return 0;
    };
    char32_t out = 0;
    switch (variant) {
    case Variant::Normal:
        // ch differs from plain only for italic Greek from the table, which is kept as it is.
        // Latin letters become italic, small Greek becomes italic (alpha, index 26, gives 0x1D6E2
        // + 26 = 0x1D6FC), and capital Greek stays upright. Digits get 0 and come back unchanged
        // below.
        if (ch != plain)
            out = ch; // already a letter of an alphabet (\varGamma, \partial)
        else if (upper || lower)
            out = latin(0x1D434);
        else if (greek >= 26)
            out = 0x1D6E2 + char32_t(greek);
        else if (greek >= 0)
            out = plain;
        break;
    case Variant::Roman:
        // Only Greek changes, back to upright, so \mathrm{\varGamma} turns U+1D6E4 into U+0393.
        // Latin letters and digits get 0 and return unchanged.
        if (greek >= 0)
            out = plain;
        break;
    case Variant::Bold:
        // Only capital Greek and nabla have bold forms here; small Greek gets 0 and falls back to
        // italic. An italic capital from the table is restyled too: \varGamma's U+1D6E4 has index
        // 2 and becomes 0x1D6A8 + 2.
        if (upper || lower)
            out = latin(0x1D400);
        else if (digit)
            out = 0x1D7CE + (ch - '0');
        else if (greek >= 0 && greek < 26)
            out = 0x1D6A8 + char32_t(greek);
        break;
    // Italic sends both capital and small Greek to the italic alphabet, unlike Normal, which keeps
    // capitals upright. \mathit{\Gamma} gives 0x1D6E2 + 2.
    case Variant::Italic:
        if (upper || lower)
            out = latin(0x1D434);
        else if (greek >= 0)
            out = 0x1D6E2 + char32_t(greek);
        break;
    case Variant::BoldItalic:
        // Bold italic uses the bold upright digits. Small Greek gets 0x1D71C + index, so alpha
        // becomes 0x1D71C + 26 = 0x1D736.
        if (upper || lower)
            out = latin(0x1D468);
        else if (digit)
            out = 0x1D7CE + (ch - '0');
        else if (greek >= 0 && greek < 26)
            out = 0x1D6A8 + char32_t(greek); // capital Greek and nabla stay upright, as in TeX
        else if (greek >= 0)
            out = 0x1D71C + char32_t(greek);
        break;
    case Variant::DoubleStruck:
        // Double-struck covers Latin letters and digits, and the letterlike patch gives U+211D for
        // R, whose computed slot is 0x1D538 + 17 = 0x1D549.
        if (upper || lower)
            out = latin(0x1D538);
        else if (digit)
            out = 0x1D7D8 + (ch - '0');
        break;
    case Variant::Script:
    // Both map onto the same script alphabet and have no digit or Greek forms, so those fall back
    // to Normal.
    case Variant::Roundhand:
        out = latin(0x1D49C);
        break;
    case Variant::Fraktur:
        // The Fraktur holes for C, H, I, R and Z are patched by letterlikeHole.
        out = latin(0x1D504);
        break;
    case Variant::SansSerif:
        // Sans serif has Latin letters and digits only; Greek falls back to Normal.
        if (upper || lower)
            out = latin(0x1D5A0);
        else if (digit)
            out = 0x1D7E2 + (ch - '0');
        break;
    case Variant::SansBold:
        // Sans bold is the only sans alphabet with Greek here, at 0x1D756 + index.
        if (upper || lower)
            out = latin(0x1D5D4);
        else if (digit)
            out = 0x1D7EC + (ch - '0');
        else if (greek >= 0)
            out = 0x1D756 + char32_t(greek);
        break;
    case Variant::SansItalic:
        // Sans italic has only Latin letters here; digits and Greek fall back to Normal.
        out = latin(0x1D608);
        break;
    case Variant::Monospace:
        // Monospace covers letters and digits; 1 gives 0x1D7F6 + 1.
        if (upper || lower)
            out = latin(0x1D670);
        else if (digit)
            out = 0x1D7F6 + (ch - '0');
        break;
    }
    // An out of zero means the alphabet lacks the character. Roman and Normal then return it
    // unchanged, and the other variants retry as Normal, which always returns, so the recursion
    // goes one level deep. Examples: \mathbb{\alpha} gives italic alpha, and \mathcal{1} gives 1.
    if (out)
        return out;
    // Outside its alphabet a character keeps TeX's default look (\mathbf{\alpha} stays italic).
    return variant == Variant::Roman || variant == Variant::Normal
        ? ch
        : applyVariant(ch, Variant::Normal);
}

char32_t MathSymbols::dotless(char32_t ch)
{
    // Replaces i and j, upright or italic, with their dotless forms. The italic ones are U+1D456
    // and U+1D457, that is 0x1D434 + 26 + 8 and + 9. Other characters are returned unchanged.
    switch (ch) {
    case 'i':
        return 0x131;
    case 'j':
        return 0x237;
    case 0x1D456:
        return 0x1D6A4;
    case 0x1D457:
        return 0x1D6A5;
    default:
        return ch;
    }
}

} // namespace Quillmox
