"""How satchel takes a command line it cannot use: every refusal starts with the command's name,
a mistyped option or command gets the one meant, `-o -` is refused rather than written as a file
named "-", and `satchel help COMMAND` is the command's help."""
import subprocess

import pytest

import harness

EXIT_BAD_INPUT = 2


def satchel(*args, cwd=None):
    return subprocess.run([str(harness.SATCHEL), *map(str, args)], capture_output=True, cwd=cwd,
                          timeout=60)


# arguments, the first line of standard error
REFUSED = {
    "mistyped option": (["pack", "--tilte", "Demo"],
                        b"satchel pack: unknown option '--tilte'; did you mean '--title'?"),
    "option cut short": (["pack", "--out=x.exe"],
                         b"satchel pack: unknown option '--out'; did you mean '--output'?"),
    "option of another command": (["inspect", "--keep-folders", "x.exe"],
                                  b"satchel inspect: unknown option '--keep-folders'"),
    "unknown short option, no guess": (["extract", "-x", "a.exe"],
                                       b"satchel extract: unknown option '-x'"),
    "missing value": (["pack", "--title"], b"satchel pack: --title: 1 required TEXT missing"),
    "missing argument": (["inspect"], b"satchel inspect: PACKAGE is required"),
    "mistyped command": (["pakc", "-o", "x.exe"],
                         b"satchel: 'pakc' is no command (did you mean 'pack'?); the commands "
                         b"are pack, inspect and extract"),
    "help of no command": (["help", "frob"], b"satchel: 'frob' is no command; the commands are "
                                             b"pack, inspect and extract"),
    "no command": ([], b"satchel: give a command: pack, inspect or extract"),
}


@pytest.mark.parametrize("args, first", REFUSED.values(), ids=REFUSED.keys())
def test_refused_command_lines_name_the_command_and_the_option_meant(args, first):
    result = satchel(*args)
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    lines = result.stderr.splitlines()
    assert lines[0] == first, result.stderr.decode()
    command = first.split(b":")[0]
    assert lines[1] == b"Run '" + command + b" --help' for the options."
    assert result.stdout == b""


@pytest.mark.parametrize("output", [["-o", "-"], ["--output=-"], "manifest"])
def test_output_to_standard_output_is_refused_and_writes_no_file_named_dash(tmp_path, output):
    args = ["pack", "--stub", harness.STUB, "--target-folder", r"%6%\Demo", "--title", "t"]
    if output == "manifest":
        (tmp_path / "m.toml").write_text('output = "-"\n')
        args += ["--manifest", tmp_path / "m.toml"]
    else:
        args += output
    result = satchel(*args, cwd=tmp_path)
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    assert b"a package is not written to standard output" in result.stderr
    assert result.stdout == b""
    assert sorted(p.name for p in tmp_path.iterdir()) == (["m.toml"] if output == "manifest"
                                                          else [])


@pytest.mark.parametrize("command", ["pack", "inspect", "extract"])
def test_help_command_is_the_commands_help(command):
    given = satchel("help", command)
    assert given.returncode == 0 and given.stdout == satchel(command, "--help").stdout
    assert given.stdout.startswith(b"Usage: satchel " + command.encode())
    top = satchel("help")
    assert top.returncode == 0 and top.stdout == satchel("--help").stdout


MAN_DIR = harness.BIN.parent / "host" / "satchel" / "man"


@pytest.mark.parametrize("page, command", [
    ("satchel", ["--help"]), ("satchel-pack", ["pack", "--help"]),
    ("satchel-inspect", ["inspect", "--help"]), ("satchel-extract", ["extract", "--help"])])
def test_manual_pages_keep_each_example_on_a_line_of_its_own(page, command):
    path = MAN_DIR / f"{page}.1.gz"
    if not path.exists():
        pytest.fail(f"{path} is made by make build")
    shown = subprocess.run(["man", "-l", str(path)], capture_output=True, check=True,
                           env={"MANWIDTH": "200", "PATH": "/usr/bin:/bin"}).stdout.decode()
    lines = [line.strip() for line in shown.splitlines()]
    help_text = satchel(*command).stdout.decode()
    examples = [line.strip() for line in help_text.split("Example")[1].splitlines()[1:]
                if line.startswith("  satchel") or line.startswith("      ")]
    assert examples, help_text
    for example in examples:
        assert example in lines, f"{example!r} is not a line of its own in {page}(1):\n{shown}"
