"""cmake --install: the package, its machines and libraries land where Debian's python3 looks."""
import os
import subprocess

from conftest import BUILD


def test_installed_package_imports_and_finds_its_own_machines(tmp_path):
    prefix = tmp_path / "prefix"
    # The package's own component: the rest of the build (tickrack, LV2 bundles) need not be built.
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix), "--component", "python"],
                   check=True, capture_output=True)
    cache = (BUILD / "CMakeCache.txt").read_text().splitlines()
    relative = next(line.split("=", 1)[1] for line in cache if line.startswith("TICKRACK_PYTHON_INSTALL_DIR:"))
    site = prefix / relative
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    code = ("import numpy, tickrack; m = tickrack.load('eq7'); print(m.path); "
            "print(m(numpy.zeros((2, 300), numpy.float32), 44100).shape)")
    out = subprocess.run(["/usr/bin/python3", "-c", code], env=env, cwd=tmp_path, check=True,
                         capture_output=True, text=True).stdout.splitlines()
    assert out == [str(site / "tickrack" / "machines" / "eq7.so"), "(2, 300)"]
    plot = subprocess.run([str(prefix / "bin" / "tickrack-plot"), "--help"], env=env, capture_output=True, text=True)
    assert plot.returncode == 0 and plot.stdout.startswith("usage: tickrack-plot")
