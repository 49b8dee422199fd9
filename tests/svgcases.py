"""What the test files share: the project's version, the SVG namespace,
optimizer calls with a list of plugins, the part of a written document inside
its root, the message of a refusal, the outline the centerline tests start
from and the help texts of the command line."""
import json
import pathlib
import re

import pytest

import _lirk

PROJECT_DIR = pathlib.Path(__file__).parent.parent


def project_version():
    """The project's one version: the VERSION of CMakeLists.txt's project
    line, which the build hands to the module and the packaging reads too."""
    text = (PROJECT_DIR / "CMakeLists.txt").read_text("utf-8")
    return re.search(r"(?m)^project\(lirk VERSION (?P<value>[0-9][0-9.]*)", text)["value"]


VERSION = project_version()
# What the version words of the command line print.
VERSION_TEXT = f"lirk {VERSION}"

SVG_NS = "http://www.w3.org/2000/svg"
# The declaration the writer gives an svg root, and that root written.
NS = f'xmlns="{SVG_NS}"'
ROOT = f"<svg {NS}>"
# What the document readers say of the text "<".
PARSE_ERROR = "Could not parse SVG: Malformed XML. 1:1 unclosed token"

# A 100 by 10 outline, the two directions its centerline may run, and the
# style of that centerline.
RECT = "M0 0 L100 0 L100 10 L0 10 Z"
RECT_D = {"M5.25 4.75 L94.75 4.75", "M94.75 4.75 L5.25 4.75"}
STYLE = "fill: none; stroke-linecap: round; stroke-width: 10px; stroke-linejoin: round;"


def help_texts():
    """The help texts of the command line by name, as cli_help_texts.txt
    writes them out, with the project's version for @VERSION@."""
    text = (pathlib.Path(__file__).parent / "cli_help_texts.txt").read_text("utf-8").replace("@VERSION@", VERSION)
    pieces = re.split(r"^== (\S+)\n", text, flags=re.M)[1:]
    return {name: body[:-1] for name, body in zip(pieces[::2], pieces[1::2])}


HELP = help_texts()


def request(plugin):
    """The request of a plugin given by name or as a (name, params) pair;
    params None sends none."""
    if isinstance(plugin, str):
        return {"name": plugin}
    name, params = plugin
    return {"name": name} if params is None else {"name": name, "params": params}


def optimize(doc, plugins=(), preset="none", **options):
    """optimize_svg with the preset (none unless given), the plugins in order
    and any further options."""
    return _lirk.optimize_svg(doc, json.dumps({"preset": preset, "plugins": [request(p) for p in plugins],
                                               **options}))


def run_plugin(doc, name, params=None, **options):
    """One plugin alone on the document."""
    return optimize(doc, [(name, params)], **options)


def inside_root(out):
    """What a document written with the SVG root holds inside it ("" for an
    empty root)."""
    if out == f"<svg {NS}/>":
        return ""
    assert out.startswith(ROOT) and out.endswith("</svg>"), out
    return out[len(ROOT):-len("</svg>")]


def plugin_inside(body, name, params=None, root=ROOT, **options):
    """One plugin alone on a root holding `body` (the SVG root unless `root`
    gives another start tag); what the written root then holds."""
    return inside_root(run_plugin(f"{root}{body}</svg>", name, params, **options))


def attributes(name, text, params=None, element="rect", **options):
    """One plugin alone on one element with the attribute text `text`; the
    element's attribute text afterwards."""
    out = plugin_inside(f"<{element} {text}/>" if text else f"<{element}/>", name, params, **options)
    assert out.startswith(f"<{element}") and out.endswith("/>"), out
    return out[len(element) + 1:-2].strip()


def centerline(path, options=None):
    """The centerline data of an outline, read from its JSON."""
    return json.loads(_lirk.centerline_path_data_json(path, options))


def value_error(call, *args, **kwargs):
    """The message of the ValueError that call(*args, **kwargs) raises."""
    with pytest.raises(ValueError) as e:
        call(*args, **kwargs)
    return str(e.value)
