#!/usr/bin/env python3
"""Transcribes one audio file with Whisper, for OrvaneTerm's local engine.

Contract with the application:
  transcriber.py --audio PATH --model NAME (--verify | --no-verify)
                 [--ffmpeg PATH] [--ffprobe PATH]
  - the model name also arrives as WHISPER_MODEL;
  - "PROGRESS:<phase>" lines on standard error: probe, decode, load_model, primary,
    verify; any other line there is a diagnostic;
  - one JSON object on standard output: text, edited_text, duration, segments
    [{start, end, text}], verification_text, similarity, review_required, engine,
    model; or {"error": "..."} with a non-zero exit status.
"""
import argparse
import difflib
import json
import os
import subprocess
import sys

SAMPLE_RATE = 16000
REVIEW_BELOW = 0.85


def progress(phase):
    print("PROGRESS:" + phase, file=sys.stderr, flush=True)


def fail(message, status=1):
    print(json.dumps({"error": message}, ensure_ascii=False))
    sys.exit(status)


def probe(ffprobe, audio):
    if not ffprobe:
        return None
    out = subprocess.run(
        [ffprobe, "-v", "error", "-show_entries", "format=duration",
         "-of", "default=noprint_wrappers=1:nokey=1", audio],
        capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        fail("ffprobe não conseguiu ler o áudio: " + out.stderr.strip()[-300:])
    try:
        return float(out.stdout.strip().splitlines()[0])
    except (ValueError, IndexError):
        return None


def decode(ffmpeg, audio):
    import numpy as np
    out = subprocess.run(
        [ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-i", audio,
         "-f", "s16le", "-ac", "1", "-acodec", "pcm_s16le", "-ar", str(SAMPLE_RATE), "-"],
        capture_output=True, timeout=3600)
    if out.returncode != 0:
        fail("ffmpeg não conseguiu decodificar o áudio: " + out.stderr.decode("utf-8", "replace").strip()[-300:])
    return np.frombuffer(out.stdout, np.int16).flatten().astype(np.float32) / 32768.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--audio", required=True)
    parser.add_argument("--model", default=os.environ.get("WHISPER_MODEL", "turbo"))
    parser.add_argument("--verify", dest="verify", action="store_true")
    parser.add_argument("--no-verify", dest="verify", action="store_false")
    parser.add_argument("--ffmpeg", default="ffmpeg")
    parser.add_argument("--ffprobe", default=None)
    parser.set_defaults(verify=True)
    args = parser.parse_args()

    if not os.path.isfile(args.audio):
        fail("Arquivo de áudio não encontrado: " + args.audio)
    progress("probe")
    duration = probe(args.ffprobe, args.audio)
    progress("decode")
    samples = decode(args.ffmpeg, args.audio)
    if duration is None:
        duration = len(samples) / SAMPLE_RATE

    progress("load_model")
    import whisper
    model = whisper.load_model(args.model)

    progress("primary")
    first = model.transcribe(samples, language="pt", fp16=False, verbose=None)
    text = first.get("text", "").strip()
    segments = [{"start": float(s["start"]), "end": float(s["end"]), "text": s["text"].strip()}
                for s in first.get("segments", [])]

    verification = ""
    similarity = 1.0
    if args.verify:
        progress("verify")
        # A second, independent decoding: beam search instead of greedy sampling.
        second = model.transcribe(samples, language="pt", fp16=False, verbose=None,
                                  beam_size=5, temperature=0.0, condition_on_previous_text=False)
        verification = second.get("text", "").strip()
        similarity = difflib.SequenceMatcher(None, text.lower().split(), verification.lower().split()).ratio()

    print(json.dumps({
        "text": text,
        "edited_text": text,
        "duration": duration,
        "segments": segments,
        "verification_text": verification,
        "similarity": similarity,
        "review_required": bool(args.verify and similarity < REVIEW_BELOW),
        "engine": "local-whisper",
        "model": args.model,
    }, ensure_ascii=False))


if __name__ == "__main__":
    try:
        main()
    except SystemExit:
        raise
    except Exception as error:  # the application shows this text
        fail(str(error) or error.__class__.__name__)
