"""Parses a metrics text the way a scraper does, with Debian's
python3-prometheus-client, and prints its samples as JSON:
    parse_metrics.py prometheus|openmetrics FILE
{"name{label=value,...}": {"value": 1.0, "type": "counter"}, ...}
A text the parser refuses ends the script with an error.
"""
import json
import sys

from prometheus_client.openmetrics.parser import text_string_to_metric_families as openmetrics_families
from prometheus_client.parser import text_string_to_metric_families as prometheus_families


def main():
    text_format, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as file:
        text = file.read()
    parse = openmetrics_families if text_format == "openmetrics" else prometheus_families
    samples = {}
    for family in parse(text):
        for sample in family.samples:
            labels = ",".join(f"{name}={value}" for name, value in sorted(sample.labels.items()))
            key = sample.name + ("{" + labels + "}" if labels else "")
            samples[key] = {"value": sample.value, "type": family.type}
    print(json.dumps(samples))


if __name__ == "__main__":
    main()
