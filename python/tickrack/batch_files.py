"""Folders of files through a machine or chain, on every local core or on Dask workers.

A machine or chain pickles (settings and saved state), so each worker process renders with
its own copy; every file is a stream of its own, from tick 0, rendered and written as
`tickrack run` does (the input's encoding, the container the output's extension names)."""

import os
from concurrent.futures import ProcessPoolExecutor


def output_path(source, out_dir, suffix=""):
    """out_dir/<name of source><suffix><extension of source>."""
    stem, extension = os.path.splitext(os.path.basename(os.fspath(source)))
    return os.path.join(os.fspath(out_dir), stem + suffix + extension)


def render_file(chain, source, destination):
    """One file through `chain` (a Machine or Chain); returns the destination. Top-level, so
    that process pools and Dask send it to workers by name."""
    return chain._rack.process_file(os.fspath(source), os.fspath(destination))


def batch(files, chain, out_dir, workers=None, suffix=""):
    """Renders every file into out_dir with `workers` processes (default: every core).

    Returns the written paths in the order of `files`; the first failure raises
    tickrack.Error with the command line's message."""
    files = [os.fspath(f) for f in files]
    os.makedirs(out_dir, exist_ok=True)
    outputs = [output_path(f, out_dir, suffix) for f in files]
    if len(set(outputs)) != len(outputs):
        raise ValueError("two files of the batch have the same name; their outputs would collide")
    if workers == 1:
        return [render_file(chain, f, o) for f, o in zip(files, outputs)]
    with ProcessPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(render_file, [chain] * len(files), files, outputs))


def dask_batch(client, files, chain, out_dir, suffix=""):
    """The same batch on a Dask distributed cluster: `client` is a dask.distributed.Client
    (a LocalCluster's, or one connected to a scheduler's address). The workers need the
    tickrack package and must see `files` and `out_dir` at the same paths."""
    files = [os.fspath(f) for f in files]
    outputs = [output_path(f, out_dir, suffix) for f in files]
    futures = client.map(render_file, [chain] * len(files), files, outputs, pure=False)
    return client.gather(futures)
