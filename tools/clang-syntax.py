#!/usr/bin/env python3
"""Checks that what the fuzz harnesses are built from still compiles with the clang that
tools/fuzz.sh builds them with, without building anything: every compile command that a
build folder's harness programs need is parsed once with clang++ -fsyntax-only.

    tools/clang-syntax.py BUILD_FOLDER HARNESS_TARGET...

The build folder must be a Ninja build whose generated sources (moc output, unity batches,
stamps) exist, as they do once it is built. Exit code 0 when every source parses, 1 when one
does not (clang's errors are printed), 2 when the check cannot run.
"""
import concurrent.futures
import os
import shlex
import shutil
import subprocess
import sys

# What tools/fuzz.sh adds to every compile besides the build's own flags; -w because only
# errors count here.
CLANG_FLAGS = ["-fsyntax-only", "-w", "-fsanitize=fuzzer-no-link,address,undefined"]
# Options of the build's compiler that only write files, with the argument they take.
DROPPED_WITH_ARGUMENT = {"-o", "-MT", "-MF", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}


def compile_commands(build, targets):
    ninja = os.environ.get("TG_NINJA") or "ninja"
    listing = subprocess.run([ninja, "-C", build, "-t", "commands", *targets],
                             capture_output=True, text=True, check=True).stdout
    seen = set()
    for line in listing.splitlines():
        words = shlex.split(line)
        if words and os.path.basename(words[0]) in ("ccache", "sccache"):
            words = words[1:]
        if "-c" not in words or not words[0].endswith(("c++", "g++", "clang++")):
            continue
        source = words[words.index("-c") + 1]
        # Resources compiled in by rcc are byte arrays: long to parse, nothing to find.
        if source in seen or "/.rcc/" in source:
            continue
        seen.add(source)
        kept = []
        skip = False
        for word in words[1:]:
            if skip:
                skip = False
            elif word in DROPPED_WITH_ARGUMENT:
                skip = True
            elif word not in DROPPED:
                kept.append(word)
        yield source, kept


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, targets = sys.argv[1], sys.argv[2:]
    clang = os.environ.get("TG_CLANG_CXX", "clang++")
    if not shutil.which(clang):
        print(f"{clang} is missing: run tools/setup.sh", file=sys.stderr)
        return 2
    try:
        commands = list(compile_commands(build, targets))
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"cannot list the compile commands of {build}: {error}", file=sys.stderr)
        return 2
    if not commands:
        print(f"no compile commands for {' '.join(targets)} in {build}", file=sys.stderr)
        return 2

    def check(command):
        source, arguments = command
        run = subprocess.run([clang, *arguments, *CLANG_FLAGS], cwd=build, capture_output=True, text=True)
        return source, run.returncode, run.stderr

    jobs = int(os.environ.get("TG_CLANG_JOBS", "0")) or len(os.sched_getaffinity(0))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, errors in pool.map(check, commands):
            if code != 0:
                failed += 1
                print(f"FAILED: {source}\n{errors}", file=sys.stderr)
    print(f"{len(commands) - failed} of {len(commands)} sources parse with {clang}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
