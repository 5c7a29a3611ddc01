"""roundtrip mapped over recordings by two Dask worker processes gives the serial arrays."""
import numpy as np
from distributed import Client, LocalCluster

import g7231


def test_dask_workers_give_the_serial_results(speech, table_file):
    signals = [np.roll(speech, 1000 * i)[:16000 + 300 * i] for i in range(6)]
    arguments = dict(rate=5.3, vad=True, loss=0.1, tables=g7231.Tables(table_file))
    serial = [g7231.roundtrip(x, 8000, seed=i, **arguments) for i, x in enumerate(signals)]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        futures = [client.submit(g7231.roundtrip, x, 8000, seed=i, **arguments) for i, x in enumerate(signals)]
        distributed = client.gather(futures)
    for one, other in zip(serial, distributed):
        np.testing.assert_array_equal(one, other)
