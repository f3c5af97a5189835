#!/usr/bin/python3
"""Trains the small network behind AI Denoise and writes resources/Denoiser.onnx with a note beside it.

Clean images are photographs from Debian packages (reduced so their own noise vanishes) plus dead-leaves
images made here. Noise follows a camera: Bayer mosaic, shot plus read noise (variance a*x + b), a simple
demosaic, white-balance gains, an exposure scale, sRGB encoding, 0..1 clamp. The target takes the same
path without noise. Same seed, same model. Run through `make train-denoiser`, never at build time.
"""
import argparse
import glob
import math
import os
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

TILE = 512
SEED = 20261216
# The benchmark's held-out photograph and seed: never used for training.
HOLDOUT_PHOTO = "/usr/share/backgrounds/mate/nature/Storm.jpg"
HOLDOUT_SEED = 777
# Noise ranges (variance a*x + b on the linear mosaic, 0..1 = sensor white), log-uniform.
A_RANGE = (1e-4, 2e-2)
B_RANGE = (1e-7, 1e-4)
EXPOSURE_RANGE = (0.08, 1.0)


class DenoiserNet(nn.Module):
    """Predicts the noise and subtracts it from the input. Most layers run at a quarter and an eighth of the
    resolution, where they are cheap and see far: heavy noise needs a wide view to tell texture from grain.
    Each finer level's features come back in on the way up, and a last layer at full resolution keeps the
    finest detail."""

    def __init__(self, full=16, width=48, deep=64, deeper=96, depth=2, deepest=4):
        super().__init__()
        self.head = nn.Conv2d(3, full, 3, padding=1)
        self.down1 = nn.Conv2d(full, width, 3, stride=2, padding=1)
        self.enc = nn.Conv2d(width, width, 3, padding=1)
        self.down2 = nn.Conv2d(width, deep, 3, stride=2, padding=1)
        self.body = nn.ModuleList([nn.Conv2d(deep, deep, 3, padding=1) for _ in range(depth)])
        self.down3 = nn.Conv2d(deep, deeper, 3, stride=2, padding=1)
        self.bottom = nn.ModuleList([nn.Conv2d(deeper, deeper, 3, padding=1) for _ in range(deepest)])
        self.up3 = nn.ConvTranspose2d(deeper, deep, 2, stride=2)
        self.body2 = nn.ModuleList([nn.Conv2d(deep, deep, 3, padding=1) for _ in range(depth)])
        self.up2 = nn.ConvTranspose2d(deep, width, 2, stride=2)
        self.dec = nn.Conv2d(width, width, 3, padding=1)
        self.up1 = nn.ConvTranspose2d(width, full, 2, stride=2)
        self.tail = nn.Conv2d(full, 3, 3, padding=1)

    def forward(self, x):
        top = F.relu(self.head(x))
        half = F.relu(self.enc(F.relu(self.down1(top))))
        quarter = F.relu(self.down2(half))
        for conv in self.body:
            quarter = F.relu(conv(quarter))
        h = F.relu(self.down3(quarter))
        for conv in self.bottom:
            h = F.relu(conv(h))
        h = F.relu(self.up3(h) + quarter)
        for conv in self.body2:
            h = F.relu(conv(h))
        h = F.relu(self.dec(F.relu(self.up2(h) + half)))
        h = F.relu(self.up1(h) + top)
        return x - self.tail(h)


def srgb_to_linear(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def linear_to_srgb_t(v):
    v = v.clamp(min=0)
    return torch.where(v <= 0.0031308, v * 12.92, 1.055 * v.clamp(min=1e-8) ** (1 / 2.4) - 0.055)


def photo_paths():
    paths = []
    try:
        import skimage.data as sd
        base = os.path.dirname(sd.__file__)
        paths += glob.glob(os.path.join(base, "*.png")) + glob.glob(os.path.join(base, "*.jpg"))
    except ImportError:
        pass
    # Photographs only: the packages' drawn backgrounds are PNGs.
    paths += glob.glob("/usr/share/backgrounds/**/*.jpg", recursive=True)
    keep = []
    for p in sorted(set(os.path.realpath(p) for p in paths)):
        if os.path.realpath(HOLDOUT_PHOTO) == p:
            continue
        img = cv2.imread(p, cv2.IMREAD_COLOR)
        if img is None or min(img.shape[:2]) < 400:
            continue
        keep.append(p)
    return keep


def load_photo(path, rng):
    img = cv2.imread(path, cv2.IMREAD_COLOR)[:, :, ::-1].astype(np.float32) / 255.0
    factor = rng.uniform(2.0, 4.0)
    h, w = img.shape[:2]
    small = cv2.resize(img, (max(64, int(w / factor)), max(64, int(h / factor))), interpolation=cv2.INTER_AREA)
    return srgb_to_linear(small).astype(np.float32)


def dead_leaves(rng, size=384):
    img = np.zeros((size, size, 3), np.float32)
    img[:] = rng.uniform(0, 1, 3) ** 2.2
    for _ in range(600):
        r = int(size * 0.5 * rng.uniform(0.01, 1.0) ** 3) + 1
        c = (int(rng.integers(0, size)), int(rng.integers(0, size)))
        col = tuple(float(v) for v in rng.uniform(0, 1, 3) ** 2.2)
        cv2.circle(img, c, r, col, -1, lineType=cv2.LINE_AA)
    return img


def bayer_masks(h, w, device):
    m = torch.zeros(3, h, w, device=device)
    m[0, 0::2, 0::2] = 1
    m[1, 0::2, 1::2] = 1
    m[1, 1::2, 0::2] = 1
    m[2, 1::2, 1::2] = 1
    return m


KR = torch.tensor([[0.25, 0.5, 0.25], [0.5, 1.0, 0.5], [0.25, 0.5, 0.25]])
KG = torch.tensor([[0.0, 0.25, 0.0], [0.25, 1.0, 0.25], [0.0, 0.25, 0.0]])


def demosaic(mosaic, masks):
    """Bilinear demosaic of an RGGB mosaic [N,1,H,W] into [N,3,H,W]."""
    planes = mosaic * masks.unsqueeze(0)
    k = torch.stack([KR, KG, KR]).unsqueeze(1)
    return F.conv2d(F.pad(planes, (1, 1, 1, 1), mode="reflect"), k, groups=3)


def make_pair(clean_lin, gen, noise=None):
    """clean_lin [N,3,H,W] linear RGB -> (noisy sRGB, target sRGB), both clamped to 0..1."""
    n, _, h, w = clean_lin.shape
    masks = bayer_masks(h, w, clean_lin.device)
    def lu(lo, hi, size):
        return torch.exp(torch.empty(size).uniform_(math.log(lo), math.log(hi), generator=gen))
    if noise is None:
        a = lu(*A_RANGE, (n, 1, 1, 1))
        b = lu(*B_RANGE, (n, 1, 1, 1))
        exposure = lu(*EXPOSURE_RANGE, (n, 1, 1, 1))
    else:
        a, b, exposure = (torch.full((n, 1, 1, 1), float(v)) for v in noise)
    wb = torch.stack([torch.empty(n).uniform_(1.5, 2.6, generator=gen), torch.ones(n),
                      torch.empty(n).uniform_(1.2, 2.0, generator=gen)], 1).view(n, 3, 1, 1)
    raw = (clean_lin * exposure / wb * masks).sum(1, keepdim=True).clamp(0, 1)
    var = a * raw + b
    noisy_raw = raw + torch.randn(raw.shape, generator=gen) * var.sqrt()
    def develop(m):
        return linear_to_srgb_t(demosaic(m, masks) * wb).clamp(0, 1)
    return develop(noisy_raw), develop(raw)


def random_crops(images, count, size, rng):
    out = np.empty((count, 3, size, size), np.float32)
    for i in range(count):
        img = images[rng.integers(0, len(images))]
        h, w = img.shape[:2]
        y = int(rng.integers(0, h - size + 1))
        x = int(rng.integers(0, w - size + 1))
        crop = img[y:y + size, x:x + size]
        if rng.random() < 0.5:
            crop = crop[:, ::-1]
        if rng.random() < 0.5:
            crop = crop[::-1]
        out[i] = crop.transpose(2, 0, 1)
    return torch.from_numpy(out)


def psnr(a, b):
    mse = float(((a - b) ** 2).mean())
    return 10 * math.log10(1.0 / max(mse, 1e-12))


def held_out_check(net):
    """PSNR at three noise levels on the benchmark's photograph, always with the same noise."""
    hold = cv2.imread(HOLDOUT_PHOTO, cv2.IMREAD_COLOR)
    if hold is None:
        return []
    hold_gen = torch.Generator().manual_seed(HOLDOUT_SEED)
    hold = hold[:, :, ::-1].astype(np.float32) / 255.0
    h, w = hold.shape[:2]
    hold = cv2.resize(hold, (w // 3, h // 3), interpolation=cv2.INTER_AREA)
    crop = srgb_to_linear(hold[:TILE, :TILE]).astype(np.float32)
    clean = torch.from_numpy(np.ascontiguousarray(crop.transpose(2, 0, 1)))[None]
    lines = []
    for name, level in (("low", (5e-4, 1e-6, 0.8)), ("mid", (3e-3, 1e-5, 0.4)), ("high", (1.2e-2, 5e-5, 0.15))):
        noisy, target = make_pair(clean, hold_gen, level)
        # The network halves three times: mirror up to a multiple of 8 as the tiler's borders do.
        ph, pw = (-noisy.shape[2]) % 8, (-noisy.shape[3]) % 8
        with torch.no_grad():
            out = net(F.pad(noisy, (0, pw, 0, ph), mode="reflect"))
        out = out[:, :, :noisy.shape[2], :noisy.shape[3]].clamp(0, 1)
        lines.append(f"  {name} (a={level[0]}, b={level[1]}, exposure={level[2]}): "
                     f"noisy {psnr(noisy, target):.2f} dB, denoised {psnr(out, target):.2f} dB")
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--steps", type=int, default=6000)
    ap.add_argument("--batch", type=int, default=12)
    ap.add_argument("--patch", type=int, default=96)
    ap.add_argument("--threads", type=int, default=5)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "resources", "Denoiser.onnx"))
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(SEED)
    rng = np.random.default_rng(SEED)
    gen = torch.Generator().manual_seed(SEED)

    paths = photo_paths()
    images = [load_photo(p, rng) for p in paths]
    images = [im for im in images if min(im.shape[:2]) >= args.patch]
    n_photos = len(images)
    images += [dead_leaves(rng) for _ in range(max(4, n_photos // 6))]
    print(f"{n_photos} photographs, {len(images) - n_photos} dead-leaves images", flush=True)

    net = DenoiserNet()
    opt = torch.optim.Adam(net.parameters(), lr=2e-3)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=2e-3, total_steps=args.steps, pct_start=0.05)
    start = time.time()
    running = 0.0
    for step in range(1, args.steps + 1):
        clean = random_crops(images, args.batch, args.patch, rng)
        noisy, target = make_pair(clean, gen)
        loss = F.l1_loss(net(noisy), target)
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        running += float(loss)
        if step % 100 == 0:
            print(f"step {step} loss {running / 100:.5f} {time.time() - start:.0f}s", flush=True)
            running = 0.0
        if step % 1000 == 0:
            net.eval()
            print("\n".join(held_out_check(net)), flush=True)
            net.train()
    train_seconds = time.time() - start

    net.eval()
    # Kept until the model is written, so a failure below loses no training.
    checkpoint = os.path.splitext(os.path.realpath(args.out))[0] + ".pt.tmp"
    torch.save(net.state_dict(), checkpoint)
    lines = held_out_check(net)
    for line in lines:
        print(line, flush=True)

    out_path = os.path.realpath(args.out)
    dummy = torch.zeros(1, 3, TILE, TILE)
    torch.onnx.export(net, dummy, out_path, input_names=["noisy"], output_names=["clean"], opset_version=11,
                      do_constant_folding=True)

    # OpenCV must read it and agree with torch.
    probe = torch.rand(1, 3, TILE, TILE, generator=torch.Generator().manual_seed(1))
    with torch.no_grad():
        expected = net(probe).numpy()
    cvnet = cv2.dnn.readNetFromONNX(out_path)
    cvnet.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
    cvnet.setPreferableTarget(cv2.dnn.DNN_TARGET_CPU)
    cvnet.setInput(probe.numpy(), "noisy")
    got = cvnet.forward("clean")
    diff = float(np.abs(got.reshape(-1) - expected.reshape(-1)).max())
    print(f"OpenCV vs torch max difference {diff:.2e}", flush=True)
    if got.size != 3 * TILE * TILE or diff > 1e-4:
        os.remove(out_path)
        sys.exit("OpenCV's output differs from torch's; model not written")

    params = sum(p.numel() for p in net.parameters())
    t, w, d, e = net.head.out_channels, net.enc.out_channels, net.down2.out_channels, net.down3.out_channels
    note = [
        "Denoiser.onnx: the network behind AI Denoise (made by tools/train-denoiser/train.py).",
        "Input \"noisy\" [1,3,512,512] float32 sRGB-encoded 0..1, planar RGB; output \"clean\", same layout.",
        f"Architecture: 3x3 conv 3->{t} at full resolution; 3x3 stride-2 conv {t}->{w}, 3x3 conv {w}->{w} at half; "
        f"3x3 stride-2 conv {w}->{d}, {len(net.body)} x 3x3 conv {d}->{d} at quarter; 3x3 stride-2 conv {d}->{e}, "
        f"{len(net.bottom)} x 3x3 conv {e}->{e} at eighth; on the way up, 2x2 stride-2 transposed convs "
        f"({e}->{d}, {d}->{w}, {w}->{t}) each added to the features of the level it returns to, followed by "
        f"{len(net.body2)} x 3x3 conv {d}->{d} at quarter and a 3x3 conv {w}->{w} at half; a last 3x3 conv {t}->3 "
        f"predicts the noise, subtracted from the input; ReLU after every layer but the last. {params} weights; "
        "ONNX opset 11.",
        f"Clean images: {n_photos} photographs (python3-skimage samples, lomiri-wallpapers-20.04, mate-backgrounds) "
        f"reduced 2 to 4 times, plus {len(images) - n_photos} dead-leaves images. Held out: {HOLDOUT_PHOTO}.",
        f"Noise: RGGB mosaic, variance a*x + b with a in {A_RANGE}, b in {B_RANGE} (log-uniform), bilinear demosaic, "
        f"white-balance gains R 1.5..2.6, B 1.2..2.0, exposure scale {EXPOSURE_RANGE} (log-uniform), sRGB, 0..1 clamp.",
        f"Training: seed {SEED}, {args.steps} steps of {args.batch} patches of {args.patch} px, Adam one-cycle 2e-3, "
        f"L1 loss, {args.threads} threads, {train_seconds / 60:.1f} min.",
        f"Held-out photograph reduced 3 times, seed {HOLDOUT_SEED}, its top left up to 512 x 512 px, PSNR on sRGB:",
        *lines,
        f"OpenCV DNN vs torch: max difference {diff:.1e}.",
    ]
    with open(os.path.splitext(out_path)[0] + ".txt", "w") as f:
        f.write("\n".join(note) + "\n")
    os.remove(checkpoint)
    print("wrote", out_path)


if __name__ == "__main__":
    main()
