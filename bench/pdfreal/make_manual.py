#!/usr/bin/env python3
"""Writes manual.tex: a long LaTeX document of real prose (the licence texts
that Debian ships) with what manuals hold: a contents list, bookmarks and
links, tables, displayed maths with fractions, verbatim code, footnotes, two
columns, several font families, coloured boxes, TikZ gradients and a plot, and
an included PDF page. The same source serves pdflatex (Type 1 fonts),
lualatex and xelatex (OpenType through fontspec, with a Japanese section).

    make_manual.py OUT.tex [INCLUDED.pdf]
"""
import re
import sys

LICENCES = ["/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/LGPL-3",
            "/usr/share/common-licenses/GFDL-1.3", "/usr/share/common-licenses/Apache-2.0",
            "/usr/share/common-licenses/MPL-2.0", "/usr/share/common-licenses/Artistic"]

SPECIAL = str.maketrans({"\\": r"\textbackslash{}", "{": r"\{", "}": r"\}", "$": r"\$", "&": r"\&", "#": r"\#",
                         "^": r"\^{}", "_": r"\_", "%": r"\%", "~": r"\~{}", "<": r"\textless{}",
                         ">": r"\textgreater{}", "|": r"\textbar{}"})


def paragraphs(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for block in re.split(r"\n\s*\n", text):
        words = block.split()
        if len(words) > 12:
            yield " ".join(words).translate(SPECIAL)


def main():
    out = sys.argv[1]
    include = sys.argv[2] if len(sys.argv) > 2 else ""
    parts = [r"""\documentclass[11pt,a4paper]{article}
\usepackage{iftex}
\ifPDFTeX
  \usepackage[T1]{fontenc}
  \usepackage{mathptmx}
  \usepackage[scaled=.92]{helvet}
  \usepackage{courier}
\else
  \usepackage{fontspec}
  \setmainfont{texgyretermes}[Extension=.otf,UprightFont=*-regular,BoldFont=*-bold,ItalicFont=*-italic,BoldItalicFont=*-bolditalic]
  \setsansfont{texgyreheros}[Extension=.otf,UprightFont=*-regular,BoldFont=*-bold,ItalicFont=*-italic,BoldItalicFont=*-bolditalic]
  \setmonofont{texgyrecursor}[Extension=.otf,UprightFont=*-regular,BoldFont=*-bold,ItalicFont=*-italic,BoldItalicFont=*-bolditalic]
\fi
\ifLuaTeX \usepackage{luatexja-fontspec}\setmainjfont{IPAMincho}\setsansjfont{IPAGothic}\fi
\ifXeTeX \usepackage{xeCJK}\setCJKmainfont{IPAMincho}\setCJKsansfont{IPAGothic}\fi
\usepackage{amsmath,amssymb}
\usepackage{booktabs,longtable,multicol}
\usepackage[table]{xcolor}
\usepackage{graphicx}
\usepackage{tikz}
\usepackage{pgfplots}\pgfplotsset{compat=1.16}
\usepackage[colorlinks,bookmarks,bookmarksnumbered]{hyperref}
\title{Free Software Licences: a Typesetting Sampler}
\author{Debian's common licences}
\begin{document}
\maketitle
\tableofcontents
\newpage
"""]
    section = 0
    for path in LICENCES:
        name = path.rsplit("/", 1)[1]
        parts.append("\\section{The %s text}\n" % name)
        for i, para in enumerate(paragraphs(path)):
            if i % 9 == 0:
                section += 1
                parts.append("\\subsection{Part %d of %s}\n" % (i // 9 + 1, name))
            if i % 9 == 1:
                parts.append("\\textbf{%s} \\textit{%s} \\textsf{%s} \\texttt{%s}\\footnote{%s}\n\n" % (
                    para[:60], para[60:120], para[120:180], para[180:230], para[:90]))
                parts.append(para[230:] + "\n\n")
                continue
            if i % 9 == 3:
                a, b = section, i + 2
                parts.append(r"""\begin{equation}
  f_{%d}(x) = \frac{%d x^2 + \sqrt{x}}{1 + \frac{x}{%d}} - \sum_{k=1}^{%d} \frac{\alpha_k}{k!} \int_0^x e^{-t^2}\,dt
\end{equation}
""" % (a, b, a, b))
            if i % 9 == 4:
                rows = "\n".join("%s & %d & %.2f & %s \\\\" % (w, len(w), len(w) * 3.25, w.upper())
                                 for w in para.split()[:8] if w.isalpha())
                parts.append(r"""\begin{center}\rowcolors{2}{gray!10}{white}
\begin{tabular}{lrrl}\toprule
Word & Letters & Width & Capitals \\ \midrule
%s
\bottomrule\end{tabular}\end{center}
""" % rows)
            if i % 9 == 5:
                parts.append("\\begin{verbatim}\n%s\n\\end{verbatim}\n" % "\n".join(
                    re.sub(r"\\[a-z{}]+|[{}\\]", "", para)[j:j + 70] for j in range(0, min(len(para), 350), 70)))
            if i % 9 == 6:
                parts.append("\\begin{multicols}{2}\n%s\n\\end{multicols}\n" % para)
                continue
            if i % 9 == 7 and section % 3 == 0:
                parts.append(r"""\begin{center}\begin{tikzpicture}
  \shade[left color=blue!40,right color=orange!60] (0,0) rectangle (6,1.2);
  \shade[inner color=yellow,outer color=red!70] (8,0.6) circle (0.6);
  \node at (3,0.6) {\sffamily Section %d};
\end{tikzpicture}\end{center}
""" % section)
            if i % 9 == 8 and section % 4 == 0:
                parts.append(r"""\begin{center}\begin{tikzpicture}\begin{axis}[width=8cm,height=5cm,xlabel={$x$},ylabel={$f(x)$}]
  \addplot[blue,domain=0:4,samples=40]{x^2/%d};
  \addplot[red,domain=0:4,samples=40]{sin(deg(x))*%d};
\end{axis}\end{tikzpicture}\end{center}
""" % (section, section % 5 + 1))
            parts.append("\\colorbox{green!10}{\\parbox{0.9\\linewidth}{%s}}\n\n" % para if i % 17 == 16 else para + "\n\n")
        if include:
            parts.append("\\begin{center}\\fbox{\\includegraphics[width=0.7\\linewidth,page=%d]{%s}}\\end{center}\n"
                         % (LICENCES.index(path) + 1, include))
    parts.append(r"""\ifLuaTeX\section{日本語の段落}
これは日本語の文章です。ソフトウェアの自由とは、利用者がプログラムを実行し、研究し、変更し、再配布する自由のことです。
\textsf{ゴシック体の見出し}と明朝体の本文が並びます。全角の句読点、カタカナ、ひらがな、漢字が混ざっています。\fi
\ifXeTeX\section{日本語の段落}
これは日本語の文章です。ソフトウェアの自由とは、利用者がプログラムを実行し、研究し、変更し、再配布する自由のことです。
\textsf{ゴシック体の見出し}と明朝体の本文が並びます。\fi
\end{document}
""")
    open(out, "w", encoding="utf-8").write("".join(parts))


main()
