#!/usr/bin/python3
"""A folder of audio files through EQ-7 and the 2p filter on a Dask cluster.

    /usr/bin/python3 dask_batch.py IN_DIR OUT_DIR                    # a local cluster of 4 processes
    /usr/bin/python3 dask_batch.py IN_DIR OUT_DIR tcp://host:8786    # a running scheduler

On a real cluster every worker needs the tickrack package, and IN_DIR and OUT_DIR at the
same paths (a shared file system)."""
import glob
import os
import sys

from dask.distributed import Client, LocalCluster

import tickrack
from tickrack.batch_files import dask_batch


def main(in_dir, out_dir, scheduler=None, workers=4):
    eq = tickrack.load("eq7")
    eq["63 Hz"] = "+4 dB"
    eq["16 kHz"] = "-3 dB"
    chain = tickrack.Chain([eq, tickrack.load("two_pole_filter", CutOff=180)])
    files = sorted(glob.glob(os.path.join(in_dir, "*.wav")))
    os.makedirs(out_dir, exist_ok=True)
    if scheduler:
        with Client(scheduler) as client:
            return dask_batch(client, files, chain, out_dir)
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True) as cluster, Client(cluster) as client:
        return dask_batch(client, files, chain, out_dir)


if __name__ == "__main__":
    for path in main(*sys.argv[1:4]):
        print("wrote", path)
