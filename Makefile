# The two commands a newcomer types: `make demo` and `make test`. Every target sets up first.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
# End-to-end workers: most of a run is the stub's idle seven-second pause at clean-up, so there
# are more workers than cores (at least 8, at most 16: the small-drive tests have a drive letter
# per worker).
E2E_JOBS ?= $(shell n=$$(( $$(nproc) * 3 )); [ $$n -lt 8 ] && n=8; [ $$n -gt 16 ] && n=16; echo $$n)
PYTEST := /usr/bin/python3 -m pytest
XVFB := xvfb-run -a -s "-screen 0 1024x768x24"

.PHONY: all setup build test test-unit test-e2e demo screenshots deb bench clean
all: build

setup:
	@scripts/setup

build: setup
	@cmake --preset host >/dev/null
	@cmake --build --preset host -j $(JOBS)
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# The end-to-end tests unpack the Debian package and the Windows zip, so they are made first.
test: build deb windows-zip
	@$(XVFB) $(MAKE) --no-print-directory test-unit test-e2e

test-unit:
	ctest --preset host -j $(JOBS)
	ctest --preset win32 -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)

test-e2e:
	$(PYTEST) -q -n $(E2E_JOBS) tests/e2e

demo: build
	@$(XVFB) scripts/demo

# The windows a person running a package sees, shot again into docs/screenshots/.
screenshots: build
	@$(XVFB) scripts/screenshots

# The Debian package of satchel, its stub and manual pages: build/deb/satchel_VERSION_ARCH.deb,
# for `apt install ./build/deb/satchel_*.deb`.
deb: build
	@cd build/host && cpack -G DEB -B $(CURDIR)/build/deb >/dev/null
	@ls build/deb/satchel_*.deb

# satchel.exe for Windows with its stub, examples and documents:
# build/dist/satchel-VERSION-win32.zip (bin\satchel.exe, share\satchel\ ...).
windows-zip: build
	@cd build/win32 && cpack -G ZIP -B $(CURDIR)/build/dist >/dev/null
	@ls build/dist/satchel-*-win32.zip

# Figures and ratios against peers from one run; see bench/README.md.
bench: build
	@$(XVFB) bench/extract

clean:
	rm -rf build/host build/win32 build/fuzz build/bin build/deb build/dist
