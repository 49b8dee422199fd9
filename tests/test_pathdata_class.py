"""The PathData class: construction, methods, borrowing and failures."""
import json

import pytest

from _lirk import PathData


def test_class_shape():
    with pytest.raises(TypeError):
        PathData()
    with pytest.raises(TypeError):
        type("Sub", (PathData,), {})
    assert isinstance(PathData.__dict__["parse"], staticmethod)
    assert PathData.__doc__ == ""
    p = PathData.parse("M0 0")
    assert not hasattr(p, "__dict__")
    with pytest.raises(AttributeError):
        p.extra = 1
    methods = {"parse", "apply_operation", "transform", "translate", "scale", "rotate", "set_relative", "reverse",
               "change_origin", "optimize", "to_cubics", "to_string", "command_items_json"}
    assert methods <= set(dir(PathData))


@pytest.mark.parametrize("name, signature", [
    ("parse", "(path_data)"),
    ("apply_operation", "($self, operation, decimals)"),
    ("transform", "($self, matrix)"),
    ("rotate", "($self, ox, oy, degrees)"),
    ("change_origin", "($self, item_index, subpath)"),
    ("to_cubics", "($self)"),
    ("to_string", "($self, decimals=4, minify=False)"),
])
def test_text_signatures(name, signature):
    assert getattr(PathData, name).__text_signature__ == signature


def test_parse_failure():
    with pytest.raises(ValueError) as e:
        PathData.parse("")
    assert str(e.value) == "No SVG path tokens found"


def test_editing_methods():
    p = PathData.parse("M0 0 L10 0")
    assert p.translate(5, 5) is None
    assert p.to_string() == "M5 5 L15 5"
    p.scale(2, 0.5)
    assert p.to_string() == "M10 2.5 L30 2.5"
    r = PathData.parse("M10 0")
    r.rotate(0, 0, 90)
    assert r.to_string() == "M0 10"
    t = PathData.parse("M0 0")
    t.transform([1, 0, 5, 0, 1, 7, 0, 0, 1])
    assert t.to_string() == "M5 7"
    t.transform((1, 0, 0, 1, -5, -7))
    assert t.to_string() == "M0 0"


def test_set_relative_changes_only_the_output():
    p = PathData.parse("M10 10 h5 v5 z")
    p.set_relative(True)
    assert p.to_string() == "m10 10 l5 0 l0 5 z"
    p.set_relative(False)
    assert p.to_string() == "M10 10 L15 10 L15 15 Z"


def test_reverse_and_change_origin():
    p = PathData.parse("M0 0 L1 1 M5 5 L6 6")
    p.reverse(3)
    assert p.to_string() == "M0 0 L1 1 M6 6 L5 5"
    p.reverse(None)
    assert p.to_string() == "M1 1 L0 0 M5 5 L6 6"
    q = PathData.parse("M0 0 L10 0 L10 10 Z")
    q.change_origin(2, None)
    assert q.to_string() == "M10 0 L10 10 L0 0 L10 0 Z"
    s = PathData.parse("M0 0 L1 1 M5 5 L6 6")
    s.change_origin(1, True)
    assert s.to_string() == "M5 5 L6 6 M0 0 L1 1"


def test_optimize_and_to_cubics():
    p = PathData.parse("M0 0 L0 0 L5 0")
    p.optimize(None)
    assert p.to_string() == "M0 0 H5"
    c = PathData.parse("M0 0 A5 5 0 0 1 10 0")
    c.translate(0, 0)
    assert c.to_string(1) == "M0 0 C0 -2.8 2.2 -5 5 -5 C7.8 -5 10 -2.8 10 0"
    q = PathData.parse("M0 0 Q3 3 6 0")
    q.to_cubics()
    assert q.to_string() == "M0 0 C2 2 4 2 6 0"


def test_apply_operation_ignores_decimals():
    texts = set()
    for decimals in (None, 0, 12):
        p = PathData.parse("M0.25 0")
        p.apply_operation("translate:2,-1", decimals)
        texts.add(p.to_string())
    assert texts == {"M2.25 -1"}


def test_command_items_json():
    p = PathData.parse("M1 2 L3 4")
    assert p.command_items_json() == ('[{"args":[1.0,2.0],"command":"M","index":0},'
                                      '{"args":[3.0,4.0],"command":"L","index":1}]')


@pytest.mark.parametrize("call, exc, param", [
    (lambda p: p.apply_operation("translate:2,-1", -1), OverflowError, "decimals"),
    (lambda p: p.apply_operation(5, None), TypeError, "operation"),
    (lambda p: p.to_string(None), TypeError, "decimals"),
    (lambda p: p.to_string(4, 1), TypeError, "minify"),
    (lambda p: p.translate("1", 2), TypeError, "dx"),
    (lambda p: p.transform("123456"), TypeError, "matrix"),
    (lambda p: p.reverse(-1), OverflowError, "item_index"),
    (lambda p: p.change_origin(1, 1), TypeError, "subpath"),
    (lambda p: p.optimize(3), TypeError, "profile"),
    (lambda p: p.set_relative(1), TypeError, "relative"),
])
def test_conversion_failures_name_the_parameter(call, exc, param):
    p = PathData.parse("M0 0 L1 1")
    with pytest.raises(exc) as e:
        call(p)
    assert e.value.__notes__ == [f"while processing '{param}'"]
    assert p.to_string() == "M0 0 L1 1"


@pytest.mark.parametrize("call", [
    lambda p: p.reverse(),
    lambda p: p.apply_operation("reverse"),
    lambda p: p.change_origin(1),
    lambda p: p.optimize(),
    lambda p: p.to_cubics(1),
    lambda p: p.rotate(0, 0),
    lambda p: p.to_string(decimals=4, precision=2),
])
def test_argument_matching(call):
    with pytest.raises(TypeError):
        call(PathData.parse("M0 0"))


@pytest.mark.parametrize("call, message", [
    (lambda p: p.transform([1, 0, 0, 1, 0, 0, 0]), "matrix must contain 6 SVG affine values or 9 row-major 3x3 values"),
    (lambda p: p.reverse(7), "item index 7 is out of range"),
    (lambda p: p.change_origin(0, False), "origin item index 0 is not a drawable item in its subpath"),
    (lambda p: p.optimize("fast"), "Unknown optimize option: fast"),
    (lambda p: p.apply_operation("cubic2", None), "Unknown operation: cubic2"),
])
def test_failures_leave_the_object_unchanged(call, message):
    p = PathData.parse("M0 0 L10 0 A5 5 0 0 1 10 10 Z")
    p.set_relative(True)
    before = p.to_string(8)
    with pytest.raises(ValueError) as e:
        call(p)
    assert str(e.value) == message
    assert p.to_string(8) == before


class Hook:
    """An integer whose conversion calls back into a PathData."""

    def __init__(self, action):
        self.action = action
        self.seen = []

    def __index__(self):
        try:
            self.action()
        except RuntimeError as e:
            self.seen.append(str(e))
        return 1


def test_borrowing_during_conversion():
    p = PathData.parse("M0 0 L1 1")
    # an editing method holds the object exclusively while it converts
    hook = Hook(lambda: p.to_string())
    p.apply_operation("translate:1,1", hook)
    hook2 = Hook(lambda: p.translate(1, 1))
    p.reverse(hook2)
    assert hook.seen == ["Already mutably borrowed"] and hook2.seen == ["Already borrowed"]
    # readers share the object, editors are refused while one reads
    hook3 = Hook(lambda: p.command_items_json())
    hook4 = Hook(lambda: p.scale(2, 2))
    assert p.to_string(hook3) == "M2 2 L1 1"
    assert p.to_string(hook4) == "M2 2 L1 1"
    assert hook3.seen == [] and hook4.seen == ["Already borrowed"]
    # every borrow was released
    p.translate(1, 1)
    assert p.to_string() == "M3 3 L2 2"


def test_borrow_released_after_a_failed_call():
    p = PathData.parse("M0 0")
    with pytest.raises(ValueError):
        p.apply_operation("nope", None)
    with pytest.raises(TypeError):
        p.apply_operation("translate:1,1", "x")
    p.translate(1, 0)
    assert json.loads(p.command_items_json())[0]["args"] == [1.0, 0.0]
