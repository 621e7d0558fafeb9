"""Fixtures shared by the end-to-end tests; the machinery is in harness.py."""

import os
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))

import harness  # noqa: E402


@pytest.fixture
def wine_env():
    """The environment for a Wine process of the project's prefix (a fresh dict per test)."""
    return harness.wine_env()


@pytest.fixture
def shots(request):
    """build/shots/<test name>/, emptied: screenshots a person reviews after the run."""
    return harness.shots_folder(request.node.name)


@pytest.fixture
def display():
    """Fails a test that shows windows when there is no X display to show them on."""
    if not os.environ.get("DISPLAY"):
        pytest.fail('no DISPLAY: run under xvfb-run -a -s "-screen 0 1024x768x24"')
