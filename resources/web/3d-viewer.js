// Viewer script of the HTML 3D viewer page. Bundled with three.js into one classic
// inline script at build time, because the page's policy allows no module loading.
import * as THREE from 'three';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { MTLLoader } from 'three/addons/loaders/MTLLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const FAILURE_TEXT = 'Unable to open the 3D view. Use a browser with WebGL 2 support and enable hardware acceleration. ';
const SHARE_URL = /^\/api\/3d-shares\/[0-9a-f]{48}\/scene$/;
const FRUSTUM_MATERIAL = /_frustum_(outline_)?material$/;

const $ = (id) => document.getElementById(id);
const viewport = $('viewport');
const nav = document.querySelector('nav');
const select = $('object-select');
const focusButton = $('focus');
const infoPanel = $('projector-info');
const labelLayer = $('labels');
const messageBox = $('message');
const loadingTitle = $('loading-title');
const loadingBar = $('loading-bar');
const statusText = $('status');

class ViewerError extends Error {}

function setStatus(text) { statusText.textContent = text; }

function showMessage(text, percent) {
  messageBox.hidden = false;
  loadingTitle.textContent = text;
  if (percent === undefined) loadingBar.removeAttribute('value');
  else loadingBar.value = Math.max(0, Math.min(100, percent));
}

function nextFrame() { return new Promise((resolve) => requestAnimationFrame(() => resolve())); }

async function step(text, percent) {
  showMessage(text, percent);
  await nextFrame();
}

function fail(error) {
  const text = error && error.message !== undefined ? error.message : String(error);
  messageBox.hidden = false;
  messageBox.classList.add('failed');
  messageBox.replaceChildren(loadingTitle);
  loadingTitle.textContent = FAILURE_TEXT + text;
  setStatus('Viewer initialization failed');
}

// ---------------------------------------------------------------- share mode

function megabytes(bytes) { return (bytes / 1048576).toFixed(1); }

async function replyError(response, fallback) {
  try {
    const body = await response.json();
    if (body && typeof body.error === 'string' && body.error) return body.error;
  } catch (e) { /* not JSON: use the fallback */ }
  return fallback;
}

function askPin(unlockUrl) {
  return new Promise((resolve) => {
    const form = document.createElement('form');
    form.className = 'pin-form';
    form.noValidate = true;
    const prompt = document.createElement('p');
    prompt.textContent = 'Enter your 4-digit share PIN.';
    const row = document.createElement('div');
    row.className = 'pin-fields';
    const fields = [];
    for (let i = 0; i < 4; ++i) {
      const f = document.createElement('input');
      f.type = 'password';
      f.inputMode = 'numeric';
      f.maxLength = 1;
      f.autocomplete = 'off';
      f.setAttribute('aria-label', `PIN digit ${i + 1}`);
      fields.push(f);
      row.append(f);
    }
    const button = document.createElement('button');
    button.type = 'submit';
    button.textContent = 'Verify and Open';
    const alertLine = document.createElement('div');
    alertLine.className = 'pin-alert';
    alertLine.setAttribute('role', 'alert');
    form.append(prompt, row, button, alertLine);
    messageBox.replaceChildren(form);
    messageBox.hidden = false;

    const fill = (start, digits) => {
      for (let k = 0; k < digits.length && start + k < 4; ++k) fields[start + k].value = digits[k];
      fields[Math.min(3, start + digits.length)].focus();
    };
    fields.forEach((f, i) => {
      f.addEventListener('input', () => {
        const digits = f.value.replace(/\D/g, '');
        f.value = digits.slice(-1);
        if (f.value && i < 3) fields[i + 1].focus();
      });
      f.addEventListener('keydown', (e) => {
        if (e.key === 'Backspace' && !f.value && i > 0) {
          e.preventDefault();
          fields[i - 1].value = '';
          fields[i - 1].focus();
        } else if (e.key === 'ArrowLeft' && i > 0) {
          e.preventDefault();
          fields[i - 1].focus();
        } else if (e.key === 'ArrowRight' && i < 3) {
          e.preventDefault();
          fields[i + 1].focus();
        }
      });
      f.addEventListener('paste', (e) => {
        e.preventDefault();
        const digits = (e.clipboardData ? e.clipboardData.getData('text') : '').replace(/\D/g, '');
        if (!digits) return;
        if (digits.length === 4) fill(0, digits);
        else fill(i, digits);
      });
    });
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const pin = fields.map((f) => f.value).join('');
      button.disabled = true;
      alertLine.textContent = 'Verifying…';
      let message = 'PIN verification failed';
      try {
        const response = await fetch(unlockUrl, {
          method: 'POST', credentials: 'omit', cache: 'no-store',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ pin }),
        });
        if (response.ok) {
          const body = await response.json().catch(() => ({}));
          resolve(typeof body.token === 'string' ? body.token : '');
          return;
        }
        message = await replyError(response, message);
      } catch (err) { /* network failure: the generic text */ }
      alertLine.textContent = message;
      fields.forEach((f) => { f.value = ''; });
      button.disabled = false;
      fields[0].focus();
    });
    fields[0].focus();
  });
}

async function loadShare(stub) {
  const sceneUrl = stub.sceneUrl;
  if (typeof sceneUrl !== 'string' || !SHARE_URL.test(sceneUrl)) throw new ViewerError('Invalid share URL.');
  nav.hidden = true;
  let token = '';
  if (stub.pinRequired !== false) token = await askPin(sceneUrl.replace(/\/scene$/, '/unlock'));
  messageBox.replaceChildren(loadingTitle, loadingBar);
  await step('Connecting to the scene…');
  const headers = {};
  if (token) headers.Authorization = `GuideView ${token}`;
  let response;
  try {
    response = await fetch(sceneUrl, { credentials: 'omit', cache: 'no-store', headers });
  } catch (e) {
    throw new ViewerError('Unable to load the share.');
  }
  if (!response.ok) throw new ViewerError(await replyError(response, 'Unable to load the share.'));
  const lengthHeader = Number(response.headers.get('Content-Length'));
  const total = !response.headers.get('Content-Encoding') && lengthHeader > 0 ? lengthHeader : 0;
  const chunks = [];
  let received = 0;
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.length;
    let text = `Downloading scene · ${megabytes(received)} MB`;
    if (total) {
      const percent = Math.floor(received * 100 / total);
      text += ` / ${megabytes(total)} MB · ${percent}%`;
      showMessage(text, percent);
    } else {
      showMessage(text);
    }
  }
  await step('Reading scene data…');
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const c of chunks) { bytes.set(c, at); at += c.length; }
  return JSON.parse(new TextDecoder().decode(bytes));
}

// ---------------------------------------------------------------- textures

class TextureStore {
  constructor(table) {
    this.table = table || {};
    this.cache = new Map();
    this.requested = 0;
    this.loaded = 0;
    this.failed = false;
    this.waiters = [];
    this.onChange = null;
    this.manager = new THREE.LoadingManager();
    this.manager.setURLModifier((url) => this.dataUrl(url));
  }

  static keyOf(url) { return String(url).split(/[\\/]/).pop(); }

  dataUrl(url) {
    const key = TextureStore.keyOf(url);
    if (!Object.prototype.hasOwnProperty.call(this.table, key)) throw new ViewerError('This texture is not embedded in the HTML.');
    return this.table[key];
  }

  check(url) { this.dataUrl(url); }

  settle(ok) {
    ++this.loaded;
    if (!ok) this.failed = true;
    if (this.onChange) this.onChange();
    if (this.loaded >= this.requested) this.waiters.splice(0).forEach((w) => w());
  }

  // One texture object per key: several users of one image share its upload.
  get(url, colorSpace, onLoad) {
    const key = TextureStore.keyOf(url);
    let entry = this.cache.get(key);
    if (!entry) {
      const dataUrl = this.dataUrl(key);
      ++this.requested;
      entry = { texture: null, ready: false, listeners: [] };
      this.cache.set(key, entry);
      entry.texture = new THREE.TextureLoader().load(dataUrl, () => {
        entry.ready = true;
        this.settle(true);
        entry.listeners.splice(0).forEach((l) => l(entry.texture));
      }, undefined, () => this.settle(false));
    }
    if (colorSpace) entry.texture.colorSpace = colorSpace;
    if (onLoad) {
      if (entry.ready) onLoad(entry.texture);
      else entry.listeners.push(onLoad);
    }
    return entry.texture;
  }

  // The MTL loader asks for its maps by URL; its textures go through the same count.
  trackManager() {
    this.manager.itemStart = () => { ++this.requested; };
    this.manager.itemEnd = () => this.settle(true);
    this.manager.itemError = () => { this.failed = true; };
  }

  whenLoaded() {
    if (this.loaded >= this.requested) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }
}

// ---------------------------------------------------------------- helpers

const toVector = (a, fallback) => (Array.isArray(a) && a.length >= 3 ? new THREE.Vector3(+a[0], +a[1], +a[2]) : fallback.clone());
const srgbToLinear = (value) => {
  const c = Math.min(1, Math.max(0, +value || 0));
  return c < 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
};

function materialNames(object) {
  const m = object.material;
  if (!m) return [];
  return (Array.isArray(m) ? m : [m]).map((x) => x.name || '');
}

function ownerKeyOfMaterial(name) { return name.replace(FRUSTUM_MATERIAL, '_material'); }

function isSurface(object) { return object.isMesh && !object.userData.frustum && !object.userData.overlay; }

function forEachMaterial(object, fn) {
  const m = object.material;
  if (!m) return;
  (Array.isArray(m) ? m : [m]).forEach(fn);
}

function formatRatio(value) { return String(Number((+value).toFixed(4))); }

// ---------------------------------------------------------------- projection shaders

const PROJECTION_VERTEX = `
uniform mat4 projectorMatrix;
varying vec4 vProjector;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() {
  vec4 worldPosition = modelMatrix * vec4(position, 1.0);
  vProjector = projectorMatrix * worldPosition;
  vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * mvPosition;
  #include <logdepthbuf_vertex>
}`;

const PROJECTION_FRAGMENT = `
uniform sampler2D map;
uniform sampler2D shadowMap;
uniform vec2 resolution;
uniform bool flipH;
uniform bool flipV;
varying vec4 vProjector;
#include <common>
#include <packing>
#include <logdepthbuf_pars_fragment>
void main() {
  #include <logdepthbuf_fragment>
  if (vProjector.w <= 0.0) discard;
  vec3 ndc = vProjector.xyz / vProjector.w;
  if (abs(ndc.x) > 1.0 || abs(ndc.y) > 1.0 || ndc.z < -1.0 || ndc.z > 1.0) discard;
  vec2 uv = ndc.xy * 0.5 + 0.5;
  float depth = ndc.z * 0.5 + 0.5;
  float nearest = unpackRGBAToDepth(texture2D(shadowMap, uv));
  float bias = max(0.000002, 2.0 * fwidth(depth));
  if (depth > nearest + bias) discard;
  vec2 tc = uv;
  if (flipH) tc.x = 1.0 - tc.x;
  if (flipV) tc.y = 1.0 - tc.y;
  vec4 image = texture2D(map, tc);
  vec2 pixel = (uv - 0.5) * resolution;
  vec2 offGrid = abs(pixel - 40.0 * floor(pixel / 40.0 + 0.5));
  vec2 pixelWidth = max(fwidth(pixel), vec2(1e-6));
  vec2 lineShape = 1.0 - smoothstep(vec2(0.675) - 0.5, vec2(0.675) + 0.5, offGrid / pixelWidth);
  float grid = 0.18 * max(lineShape.x, lineShape.y);
  float alpha = grid + image.a * (1.0 - grid);
  if (alpha <= 0.0001) discard;
  vec3 color = (vec3(1.0) * grid + image.rgb * image.a * (1.0 - grid)) / alpha;
  gl_FragColor = vec4(pow(color, vec3(2.2)) * alpha, alpha);
}`;

const COMPOSITE_VERTEX = `
varying vec2 vUv;
void main() { vUv = position.xy * 0.5 + 0.5; gl_Position = vec4(position.xy, 0.0, 1.0); }`;

const COMPOSITE_FRAGMENT = `
uniform sampler2D light;
varying vec2 vUv;
void main() {
  vec4 l = texture2D(light, vUv);
  vec3 color = (1.0 - exp(-l.rgb)) / (1.0 + max(0.0, l.a - 1.0) * 0.22);
  gl_FragColor = vec4(pow(max(color, vec3(0.0)), vec3(1.0 / 2.2)), clamp(l.a, 0.0, 1.0));
}`;

// ---------------------------------------------------------------- the viewer

class Viewer {
  constructor(doc) {
    this.doc = doc;
    this.objectsByMaterial = new Map();
    (Array.isArray(doc.objects) ? doc.objects : []).forEach((o) => {
      if (o && typeof o.material === 'string') this.objectsByMaterial.set(o.material, o);
    });
    this.projectorBodies = new Set();
    this.owners = new Map();
    this.selectable = [];
    this.selected = null;
    this.labels = [];
    this.comments = [];
    this.projectorPasses = [];
    this.projectionMeshes = [];
    this.dimensionLines = [];
    this.projectionDirty = true;
    this.lastLightState = '';
    this.textures = new TextureStore(doc.textures);
  }

  owner(material) {
    let o = this.owners.get(material);
    if (!o) {
      const entry = this.objectsByMaterial.get(material);
      o = {
        material, visible: true,
        frustumVisible: entry ? !!entry.frustumVisible : true,
        dimensionsVisible: true, projectionVisible: true,
        parts: [], frusta: [], projections: [], dimensions: [],
      };
      this.owners.set(material, o);
    }
    return o;
  }

  displayName(object) {
    const key = object.userData.ownerKey;
    const entry = key ? this.objectsByMaterial.get(key) : null;
    if (entry && typeof entry.name === 'string') return entry.name;
    return object.name || '';
  }

  createRenderer() {
    const renderer = new THREE.WebGLRenderer({ antialias: true, logarithmicDepthBuffer: true });
    renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
    renderer.setClearColor(0x161d28, 1);
    renderer.autoClear = true;
    viewport.insertBefore(renderer.domElement, viewport.firstChild);
    renderer.domElement.addEventListener('webglcontextlost', (e) => {
      e.preventDefault();
      this.lost = true;
      messageBox.classList.add('failed');
      messageBox.replaceChildren(loadingTitle);
      showMessage('The graphics context was lost. Please reload the page.');
    });
    this.renderer = renderer;
    const gl = renderer.getContext();
    this.floatLight = renderer.capabilities.isWebGL2 && !!gl.getExtension('EXT_color_buffer_float');
  }

  createCamera() {
    const c = this.doc.camera || {};
    this.orthographic = c.orthographic === true;
    const aspect = Math.max(1, viewport.clientWidth) / Math.max(1, viewport.clientHeight);
    if (this.orthographic) {
      this.viewHeight = +c.viewHeight > 0 ? +c.viewHeight : 2;
      const h = this.viewHeight / 2;
      this.camera = new THREE.OrthographicCamera(-h * aspect, h * aspect, h, -h, 0.01, 10000);
    } else {
      this.camera = new THREE.PerspectiveCamera(Number.isFinite(+c.fov) && +c.fov > 0 ? +c.fov : 45, aspect, 0.01, 10000);
    }
    this.shiftX = +c.shiftX || 0;
    this.shiftY = +c.shiftY || 0;
    this.camera.up.copy(toVector(c.up, new THREE.Vector3(0, 1, 0)));
    this.camera.position.copy(toVector(c.position, new THREE.Vector3(3, 2, 3)));
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.enableDamping = true;
    this.controls.target.copy(toVector(c.target, new THREE.Vector3()));
    this.camera.lookAt(this.controls.target);
    this.controls.update();
    this.controls.addEventListener('change', () => { this.viewChanged = true; });
  }

  // Every name that the MTL text or a list refers to must be in the table before anything loads.
  checkTextures() {
    const d = this.doc;
    const names = [];
    String(d.mtl || '').split('\n').forEach((line) => {
      const m = /^\s*map_\w+\s+(.+)$/.exec(line);
      if (m) names.push(m[1].trim().split(/\s+/).pop());
    });
    (d.objects || []).forEach((o) => { if (o && o.annotation) names.push(o.annotation.texture); });
    (d.projectors || []).forEach((p) => p && names.push(p.texture));
    (d.projections || []).forEach((p) => p && names.push(p.texture));
    (d.dimensionGroups || []).forEach((g) => (g && g.labels || []).forEach((l) => l && names.push(l.texture)));
    names.forEach((n) => this.textures.check(n || ''));
  }

  parseGeometry() {
    const store = this.textures;
    store.trackManager();
    const mtl = new MTLLoader(store.manager);
    const creator = mtl.parse(String(this.doc.mtl || ''), '');
    creator.preload();
    for (const [name, material] of Object.entries(creator.materials)) {
      if (material.map) material.map.colorSpace = THREE.SRGBColorSpace;
      if (FRUSTUM_MATERIAL.test(name)) {
        const basic = new THREE.MeshBasicMaterial({
          color: material.color.clone(), opacity: material.opacity, transparent: true,
          side: THREE.DoubleSide, depthWrite: false,
        });
        basic.name = name;
        creator.materials[name] = basic;
      }
    }
    const loader = new OBJLoader();
    loader.setMaterials(creator);
    this.root = loader.parse(String(this.doc.obj || ''));
    this.scene.add(this.root);
  }

  replaceProjectorBodies() {
    const meshes = new Map();
    (this.doc.projectorMeshes || []).forEach((m) => { if (m && typeof m.material === 'string') meshes.set(m.material, m); });
    this.root.children.forEach((child) => {
      const entry = materialNames(child).map((n) => meshes.get(n)).find((e) => e);
      if (!entry || !child.isMesh) return;
      const positions = new Float32Array((entry.positions || []).map(Number));
      const colors = new Float32Array((entry.colors || []).map(srgbToLinear));
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
      geometry.setAttribute('color', new THREE.BufferAttribute(colors, 3));
      const opacity = Number.isFinite(+entry.opacity) ? +entry.opacity : 1;
      const material = new THREE.MeshBasicMaterial({ vertexColors: true, side: THREE.DoubleSide, opacity, transparent: opacity < 1 });
      material.name = entry.material;
      child.geometry.dispose();
      child.geometry = geometry;
      child.material = material;
      child.visible = entry.visible !== false;
      this.projectorBodies.add(entry.material);
    });
  }

  prepareMaterials() {
    this.root.traverse((o) => forEachMaterial(o, (m) => {
      m.side = THREE.DoubleSide;
      if (m.opacity < 1) { m.depthWrite = false; m.transparent = true; }
    }));
    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x6a7385, 2));
    const sun = new THREE.DirectionalLight(0xffffff, 1.4);
    sun.position.set(3, 8, 5);
    this.scene.add(sun);
  }

  addComments() {
    (this.doc.objects || []).forEach((o) => {
      const a = o && o.annotation;
      if (!a) return;
      const red = 0xff1414;
      const card = new THREE.Sprite(new THREE.SpriteMaterial({ map: this.textures.get(a.texture, THREE.SRGBColorSpace), depthTest: false, depthWrite: false, transparent: true }));
      card.scale.set(+a.width || 0.1, +a.height || 0.1, 1);
      card.position.copy(toVector(a.position, new THREE.Vector3()));
      card.renderOrder = 10002;
      card.name = o.name || '';
      const radius = +a.radius > 0 ? +a.radius : 0.1;
      const ring = new THREE.Mesh(new THREE.RingGeometry(0.85 * radius, radius, 48),
        new THREE.MeshBasicMaterial({ color: red, side: THREE.DoubleSide, depthTest: false, depthWrite: false, transparent: true }));
      ring.position.copy(toVector(a.anchor, new THREE.Vector3()));
      ring.renderOrder = 10000;
      const lineGeometry = new THREE.BufferGeometry().setFromPoints([ring.position.clone(), card.position.clone()]);
      const line = new THREE.Line(lineGeometry, new THREE.LineBasicMaterial({ color: red, depthTest: false, depthWrite: false, transparent: true }));
      line.renderOrder = 10001;
      line.frustumCulled = false;
      [card, ring, line].forEach((p) => { p.userData.ownerKey = o.material; p.userData.baseVisible = true; });
      ring.userData.overlay = true;
      line.userData.overlay = true;
      card.userData.overlay = true;
      this.scene.add(card, ring, line);
      this.comments.push({ card, ring, line, radius, material: o.material });
    });
  }

  computeBounds() {
    this.root.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(this.root);
    if (box.isEmpty()) throw new ViewerError('There is no mesh to display.');
    this.bounds = box;
    this.center = box.getCenter(new THREE.Vector3());
    this.radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 0.1);
    this.controls.minDistance = 0.005 * this.radius;
    this.controls.maxDistance = 100 * this.radius;
  }

  buildOwners() {
    this.root.children.forEach((child) => {
      const names = materialNames(child);
      const name = names.find((n) => n) || '';
      child.userData.baseVisible = child.visible;
      if (FRUSTUM_MATERIAL.test(name)) {
        child.userData.frustum = true;
        child.userData.ownerKey = ownerKeyOfMaterial(name);
        this.owner(child.userData.ownerKey).frusta.push(child);
      } else {
        child.userData.ownerKey = name;
        this.owner(name).parts.push(child);
      }
    });
    this.comments.forEach((c) => this.owner(c.material).parts.push(c.card, c.ring, c.line));
    const selectable = this.root.children.filter((c) => c.visible && (c.isMesh || c.isLine || c.isLineSegments) && !c.userData.frustum);
    this.comments.forEach((c) => selectable.push(c.card));
    this.selectable = selectable;
    selectable.forEach((object, index) => {
      const option = document.createElement('option');
      option.value = String(index);
      option.textContent = this.displayName(object) || `Object ${index + 1}`;
      select.append(option);
    });
  }

  // ------------------------------------------------------------ projection

  buildProjections() {
    const projectors = Array.isArray(this.doc.projectors) ? this.doc.projectors : null;
    if (projectors) {
      projectors.forEach((p) => this.addProjector(p));
      if (this.projectorPasses.length) this.createLightBuffer();
      return;
    }
    (this.doc.projections || []).forEach((p) => this.addProjectionMesh(p));
  }

  surfaceParts() {
    const parts = [];
    this.owners.forEach((owner) => owner.parts.forEach((p) => { if (isSurface(p)) parts.push({ part: p, owner }); }));
    return parts;
  }

  isEmitter(owner) {
    const entry = this.objectsByMaterial.get(owner.material);
    return (entry && entry.emitter === true) || this.projectorBodies.has(owner.material);
  }

  addProjector(p) {
    if (!p || typeof p.material !== 'string' || !this.owners.has(p.material)) return;
    const owner = this.owners.get(p.material);
    owner.projectionVisible = p.visible !== false;
    const distance = Math.max(+p.distance || 0, 1e-4);
    const near = 0.001 * distance;
    const width = +p.width || 1;
    const height = +p.height || 1;
    const shiftX = +p.shiftX || 0;
    const shiftY = +p.shiftY || 0;
    const scale = near / distance;
    const camera = new THREE.PerspectiveCamera();
    camera.projectionMatrix.makePerspective(
      width * (-0.5 + shiftX) * scale, width * (0.5 + shiftX) * scale,
      height * (0.5 - shiftY) * scale, height * (-0.5 - shiftY) * scale, near, distance);
    camera.projectionMatrixInverse.copy(camera.projectionMatrix).invert();
    const right = toVector(p.right, new THREE.Vector3(1, 0, 0)).normalize();
    const up = toVector(p.up, new THREE.Vector3(0, 1, 0)).normalize();
    const back = toVector(p.back, new THREE.Vector3(0, 0, 1)).normalize();
    camera.near = near;
    camera.far = distance;
    camera.matrixAutoUpdate = false;
    camera.matrixWorldAutoUpdate = false;
    camera.matrixWorld.makeBasis(right, up, back).setPosition(toVector(p.origin, new THREE.Vector3()));
    camera.matrixWorldInverse.copy(camera.matrixWorld).invert();
    const size = Math.min(1024, this.renderer.capabilities.maxTextureSize);
    const shadow = new THREE.WebGLRenderTarget(size, size, { depthBuffer: true });
    const info = this.objectsByMaterial.get(p.material);
    const resolution = new THREE.Vector2(1920, 1080);
    const hasInfo = info && info.projectorInfo && +info.projectorInfo.width > 0 && +info.projectorInfo.height > 0;
    if (hasInfo) resolution.set(+info.projectorInfo.width, +info.projectorInfo.height);
    const map = this.textures.get(p.texture, THREE.NoColorSpace, (texture) => {
      if (!hasInfo && texture.image && texture.image.width) resolution.set(texture.image.width, texture.image.height);
      this.projectionDirty = true;
    });
    const material = new THREE.ShaderMaterial({
      uniforms: {
        projectorMatrix: { value: new THREE.Matrix4().multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse) },
        map: { value: map }, shadowMap: { value: shadow.texture },
        resolution: { value: resolution }, flipH: { value: !!p.flipH }, flipV: { value: !!p.flipV },
      },
      vertexShader: PROJECTION_VERTEX, fragmentShader: PROJECTION_FRAGMENT,
      transparent: true, depthWrite: false, depthFunc: THREE.LessEqualDepth,
      blending: THREE.CustomBlending, blendSrc: THREE.OneFactor, blendDst: THREE.OneFactor,
      blendSrcAlpha: THREE.OneFactor, blendDstAlpha: THREE.OneFactor, side: THREE.DoubleSide,
    });
    const target = typeof p.target === 'string' && p.target ? p.target : '';
    const copies = [];
    this.surfaceParts().forEach(({ part, owner: receiver }) => {
      if (this.isEmitter(receiver)) return;
      if (target && receiver.material !== target) return;
      const copy = new THREE.Mesh(part.geometry, material);
      copy.matrixAutoUpdate = false;
      copy.matrix.copy(part.matrixWorld);
      copy.userData.source = part;
      copy.userData.target = receiver;
      copies.push(copy);
      owner.projections.push(copy);
    });
    this.projectorPasses.push({ owner, camera, shadow, material, copies });
  }

  createLightBuffer() {
    const type = this.floatLight ? THREE.HalfFloatType : THREE.UnsignedByteType;
    this.lightTarget = new THREE.WebGLRenderTarget(1, 1, { type, depthBuffer: true });
    this.lightScene = new THREE.Scene();
    this.depthMaterial = new THREE.MeshBasicMaterial({ colorWrite: false, side: THREE.DoubleSide });
    this.shadowMaterial = new THREE.MeshDepthMaterial({ depthPacking: THREE.RGBADepthPacking, side: THREE.DoubleSide });
    this.depthCopies = this.surfaceParts().map(({ part, owner }) => {
      const copy = new THREE.Mesh(part.geometry, this.depthMaterial);
      copy.matrixAutoUpdate = false;
      copy.matrix.copy(part.matrixWorld);
      copy.userData.source = part;
      copy.userData.owner = owner;
      return copy;
    });
    this.depthCopies.forEach((c) => this.lightScene.add(c));
    this.projectorPasses.forEach((pass) => pass.copies.forEach((c) => this.lightScene.add(c)));
    const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), new THREE.ShaderMaterial({
      uniforms: { light: { value: this.lightTarget.texture } },
      vertexShader: COMPOSITE_VERTEX, fragmentShader: COMPOSITE_FRAGMENT,
      transparent: true, depthTest: false, depthWrite: false,
    }));
    quad.frustumCulled = false;
    quad.renderOrder = -1e6;
    quad.userData.overlay = true;
    this.scene.add(quad);
  }

  renderShadowMaps() {
    const r = this.renderer;
    const shadowScene = new THREE.Scene();
    const copies = this.depthCopies.map((c) => {
      const s = new THREE.Mesh(c.geometry, this.shadowMaterial);
      s.matrixAutoUpdate = false;
      s.matrix.copy(c.matrix);
      s.userData.owner = c.userData.owner;
      s.visible = c.visible;
      shadowScene.add(s);
      return s;
    });
    shadowScene.updateMatrixWorld(true);
    const previous = r.getClearColor(new THREE.Color());
    const previousAlpha = r.getClearAlpha();
    r.setClearColor(0xffffff, 1);
    this.projectorPasses.forEach((pass) => {
        copies.forEach((s, i) => { s.visible = s.userData.owner !== pass.owner && this.depthCopies[i].visible; });
      r.setRenderTarget(pass.shadow);
      r.clear();
      r.render(shadowScene, pass.camera);
    });
    r.setRenderTarget(null);
    r.setClearColor(previous, previousAlpha);
  }

  renderLight() {
    const r = this.renderer;
    const size = r.getDrawingBufferSize(new THREE.Vector2());
    const state = `${size.x}x${size.y}|${this.camera.projectionMatrix.elements.join(',')}|${this.camera.matrixWorldInverse.elements.join(',')}`;
    const dirty = this.projectionDirty;
    if (dirty) { this.renderShadowMaps(); this.projectionDirty = false; }
    if (!dirty && state === this.lastLightState) return;
    this.lastLightState = state;
    if (this.lightTarget.width !== size.x || this.lightTarget.height !== size.y) this.lightTarget.setSize(size.x, size.y);
    const previous = r.getClearColor(new THREE.Color());
    const previousAlpha = r.getClearAlpha();
    r.setClearColor(0x000000, 0);
    this.lightScene.updateMatrixWorld(true);
    r.setRenderTarget(this.lightTarget);
    r.clear();
    r.render(this.lightScene, this.camera);
    r.setRenderTarget(null);
    r.setClearColor(previous, previousAlpha);
  }

  addProjectionMesh(p) {
    if (!p || !Array.isArray(p.positions) || !Array.isArray(p.uvs)) return;
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(p.positions.map(Number)), 3));
    geometry.setAttribute('uv', new THREE.BufferAttribute(new Float32Array(p.uvs.map(Number)), 2));
    const material = new THREE.MeshBasicMaterial({
      map: this.textures.get(p.texture, THREE.SRGBColorSpace), transparent: true, depthWrite: false,
      polygonOffset: true, polygonOffsetFactor: -2, polygonOffsetUnits: -2, side: THREE.DoubleSide,
    });
    const bias = 0.0005 * this.radius;
    material.onBeforeCompile = (shader) => {
      shader.fragmentShader = shader.fragmentShader.replace('#include <logdepthbuf_fragment>',
        `#include <logdepthbuf_fragment>\n#if defined( USE_LOGARITHMIC_DEPTH_BUFFER )\n gl_FragDepth -= ${bias.toExponential(6)} * logDepthBufFC;\n#endif`);
    };
    const mesh = new THREE.Mesh(geometry, material);
    mesh.renderOrder = 1;
    mesh.userData.overlay = true;
    const owner = this.owners.get(p.material);
    const target = this.owners.get(p.target);
    mesh.userData.target = target || null;
    if (owner) {
      owner.projections.push(mesh);
      if (p.visible === false) owner.projectionVisible = false;
    }
    this.scene.add(mesh);
    this.projectionMeshes.push(mesh);
  }

  // ------------------------------------------------------------ dimensions

  addDimensions() {
    const groups = this.doc.dimensionGroups;
    if (Array.isArray(groups)) {
      groups.forEach((g) => {
        if (!g || typeof g.material !== 'string') return;
        const owner = this.owner(g.material);
        owner.dimensionsVisible = g.visible !== false;
        const positions = (g.positions || []).map(Number);
        if (positions.length >= 6) {
          const colors = (g.colors || []).map((c, i) => (i % 4 === 3 ? Math.min(1, Math.max(0, +c || 0)) : srgbToLinear(c)));
          const geometry = new THREE.BufferGeometry();
          geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(positions), 3));
          geometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array(colors.length === positions.length / 3 * 4 ? colors : new Array(positions.length / 3 * 4).fill(1)), 4));
          const lines = new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ vertexColors: true, transparent: true, depthTest: false, depthWrite: false }));
          lines.renderOrder = 9000;
          lines.userData.overlay = true;
          owner.dimensions.push(lines);
          this.scene.add(lines);
        }
        (g.labels || []).forEach((l) => {
          if (!l) return;
          const img = document.createElement('img');
          img.src = this.textures.dataUrl(l.texture);
          img.alt = String(l.text || '');
          img.title = String(l.text || '');
          labelLayer.append(img);
          this.labels.push({ element: img, image: true, owner, anchor: toVector(l.position, new THREE.Vector3()), worldHeight: +l.worldHeight || 0.1 });
        });
      });
      return;
    }
    const byName = new Map();
    (this.doc.objects || []).forEach((o) => {
      if (!o) return;
      byName.set(o.name, byName.has(o.name) ? null : o.material);
    });
    (this.doc.dimensions || []).forEach((d) => {
      if (!d) return;
      const key = typeof d.material === 'string' ? d.material : byName.get(d.object);
      const owner = key ? this.owner(key) : null;
      const a = toVector(d.a, new THREE.Vector3());
      const b = toVector(d.b, new THREE.Vector3());
      const line = new THREE.Line(new THREE.BufferGeometry().setFromPoints([a, b]),
        new THREE.LineBasicMaterial({ color: 0x9bd8ed, transparent: true, opacity: 0.8 }));
      line.userData.overlay = true;
      this.scene.add(line);
      if (owner) owner.dimensions.push(line);
      else this.dimensionLines.push(line);
      const label = document.createElement('span');
      label.className = 'text-label';
      label.textContent = String(d.text || '');
      label.title = String(d.object || '');
      labelLayer.append(label);
      this.labels.push({ element: label, image: false, owner, anchor: a.clone().add(b).multiplyScalar(0.5) });
    });
  }

  // ------------------------------------------------------------ visibility and selection

  applyVisibility() {
    this.owners.forEach((o) => {
      o.parts.forEach((p) => { p.visible = o.visible && p.userData.baseVisible !== false; });
      o.frusta.forEach((f) => { f.visible = o.visible && o.frustumVisible && f.userData.baseVisible !== false; });
      o.projections.forEach((m) => {
        const target = m.userData.target;
        const source = m.userData.source;
        m.visible = o.visible && o.projectionVisible && (!target || target.visible) && (!source || source.visible);
      });
      o.dimensions.forEach((d) => { d.visible = o.visible && o.dimensionsVisible; });
    });
    if (this.depthCopies) this.depthCopies.forEach((c) => { c.visible = c.userData.source.visible; });
    this.updateOutline();
    this.projectionDirty = true;
  }

  selectedOwner() {
    return this.selected ? this.owners.get(this.selected.userData.ownerKey) || null : null;
  }

  select(object) {
    this.selected = object || null;
    const index = this.selected ? this.selectable.indexOf(this.selected) : -1;
    select.value = index >= 0 ? String(index) : '';
    focusButton.textContent = this.selected ? 'Focus Selection F' : 'Fit All F';
    this.updateOutline();
    this.updateInfo();
    this.updateToggles();
  }

  updateOutline() {
    if (this.outline) { this.scene.remove(this.outline); this.outline.geometry.dispose(); this.outline = null; }
    const owner = this.selectedOwner();
    if (!this.selected || (owner && !owner.visible)) return;
    const box = new THREE.Box3().setFromObject(this.selected);
    if (box.isEmpty()) return;
    this.outline = new THREE.Box3Helper(box, 0xffd166);
    this.outline.userData.overlay = true;
    this.scene.add(this.outline);
  }

  updateInfo() {
    const owner = this.selectedOwner();
    const entry = owner ? this.objectsByMaterial.get(owner.material) : null;
    const info = entry && entry.projectorInfo;
    if (info) {
      infoPanel.textContent = `Resolution: ${info.width} × ${info.height} px\nThrow Ratio: ${formatRatio(info.throwRatio)} : 1`;
      infoPanel.hidden = false;
    } else if (owner && this.projectorBodies.has(owner.material)) {
      infoPanel.textContent = 'This older share has no projector information.\nShare it again using the latest application.';
      infoPanel.hidden = false;
    } else {
      infoPanel.hidden = true;
    }
  }

  createToggles() {
    const make = (text, key) => {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      label.append(box, document.createTextNode(text));
      box.addEventListener('change', () => { this.toggle(key); this.updateToggles(); });
      nav.append(label);
      return { label, box };
    };
    this.toggles = {
      D: make('Dimension', 'D'), G: make('Projection G', 'G'), I: make('Frustum I', 'I'), H: make('Show H', 'H'),
    };
  }

  updateToggles() {
    const o = this.selectedOwner();
    const states = {
      D: [!!o && o.dimensions.length > 0, o && o.dimensionsVisible],
      G: [!!o && o.projections.length > 0, o && o.projectionVisible],
      I: [!!o && o.frusta.length > 0, o && o.frustumVisible],
      H: [!!o, o && o.visible],
    };
    for (const [key, [enabled, on]] of Object.entries(states)) {
      const t = this.toggles[key];
      t.box.disabled = !enabled;
      t.box.checked = enabled && !!on;
      t.label.classList.toggle('disabled', !enabled);
    }
  }

  toggle(key) {
    const o = this.selectedOwner();
    if (!o) { setStatus('Select an object first.'); return; }
    const parts = {
      D: ['dimensions', 'dimensionsVisible', 'Dimensions', 'No dimension data is available for this object. Share it again using the latest application.'],
      G: ['projections', 'projectionVisible', 'Projection', 'No projection surface data is available. Share a scene with projection targets using the latest application.'],
      I: ['frusta', 'frustumVisible', 'Frustum', 'No frustum data is available. Select a projector or camera, or share it again using the latest application.'],
      H: [null, 'visible', 'Object', ''],
    };
    const [list, flag, part, missing] = parts[key];
    if (list && o[list].length === 0) { setStatus(missing); return; }
    o[flag] = !o[flag];
    this.applyVisibility();
    this.updateToggles();
    setStatus(`${this.displayName(this.selected)} · ${part} ${o[flag] ? 'Shown' : 'Hidden'} · Press ${key} again to toggle`);
  }

  pick(event) {
    const rect = this.renderer.domElement.getBoundingClientRect();
    const pointer = new THREE.Vector2(
      ((event.clientX - rect.left) / rect.width) * 2 - 1,
      -((event.clientY - rect.top) / rect.height) * 2 + 1);
    const ray = new THREE.Raycaster();
    ray.params.Line.threshold = Math.max(0.001 * this.radius, 0.002);
    ray.setFromCamera(pointer, this.camera);
    const hits = ray.intersectObjects(this.selectable.filter((o) => o.visible), false);
    this.select(hits.length ? hits[0].object : null);
  }

  fit(useSelection) {
    const box = useSelection && this.selected ? new THREE.Box3().setFromObject(this.selected) : this.bounds.clone();
    if (box.isEmpty()) return;
    const center = box.getCenter(new THREE.Vector3());
    const radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 0.001);
    const aspect = Math.max(1, viewport.clientWidth) / Math.max(1, viewport.clientHeight);
    const direction = useSelection && this.selected
      ? this.camera.position.clone().sub(this.controls.target).normalize()
      : new THREE.Vector3(1, 0.7, 1).normalize();
    if (direction.lengthSq() === 0) direction.set(1, 0.7, 1).normalize();
    const damping = this.controls.enableDamping;
    this.controls.enableDamping = false;
    if (this.orthographic) {
      this.camera.zoom = 1;
      this.viewHeight = 2.3 * radius / Math.min(1, aspect);
      this.resize();
      this.camera.position.copy(center).addScaledVector(direction, Math.max(radius * 4, 1));
    } else {
      const half = THREE.MathUtils.degToRad(this.camera.fov) / 2;
      const halfAngle = Math.min(half, Math.atan(Math.tan(half) * aspect));
      this.camera.position.copy(center).addScaledVector(direction, radius / Math.sin(halfAngle) * 1.15);
    }
    this.controls.target.copy(center);
    this.controls.minDistance = 0.005 * radius;
    this.controls.update();
    this.controls.enableDamping = damping;
    this.updateClipping(true);
  }

  updateClipping(force) {
    const r = this.radius;
    const d = this.camera.position.distanceTo(this.controls.target);
    const near = Math.max(0.001, Math.min(0.001 * r, 0.01 * d));
    const far = Math.max(100 * near, this.camera.position.distanceTo(this.center) + 1.25 * r);
    const moved = (a, b) => Math.abs(a - b) > 0.01 * Math.abs(b);
    if (force || moved(near, this.camera.near) || moved(far, this.camera.far)) {
      this.camera.near = near;
      this.camera.far = far;
      this.camera.updateProjectionMatrix();
    }
  }

  resize() {
    const w = Math.max(1, viewport.clientWidth);
    const h = Math.max(1, viewport.clientHeight);
    this.renderer.setSize(w, h, false);
    const aspect = w / h;
    if (this.orthographic) {
      const half = this.viewHeight / 2;
      Object.assign(this.camera, { left: -half * aspect, right: half * aspect, top: half, bottom: -half });
    } else {
      this.camera.aspect = aspect;
      if (this.shiftX || this.shiftY) this.camera.setViewOffset(w, h, this.shiftX * aspect * h, -this.shiftY * h, w, h);
    }
    this.camera.updateProjectionMatrix();
  }

  bindInput() {
    let press = null;
    const canvas = this.renderer.domElement;
    canvas.addEventListener('pointerdown', (e) => {
      press = e.button === 0 ? { id: e.pointerId, x: e.clientX, y: e.clientY } : null;
    });
    canvas.addEventListener('pointerup', (e) => {
      if (!press || e.button !== 0 || e.pointerId !== press.id) return;
      const moved = Math.hypot(e.clientX - press.x, e.clientY - press.y);
      press = null;
      if (moved <= 5) this.pick(e);
    });
    select.addEventListener('change', () => {
      const index = select.value === '' ? -1 : Number(select.value);
      this.select(index >= 0 ? this.selectable[index] : null);
    });
    focusButton.addEventListener('click', () => this.fit(true));
    window.addEventListener('keydown', (e) => {
      if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return;
      const t = e.target;
      const editable = t && (t.isContentEditable || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT'
        || (t.tagName === 'INPUT' && t.type !== 'checkbox'));
      if (editable) return;
      const key = e.key.length === 1 ? e.key.toUpperCase() : e.key;
      if (!['F', 'D', 'G', 'I', 'H', 'Escape'].includes(key)) return;
      e.preventDefault();
      if (e.repeat && key !== 'F' && key !== 'Escape') return;
      if (key === 'F') this.fit(true);
      else if (key === 'Escape') this.select(null);
      else if (key === 'D') { if (this.selected) this.toggle('D'); }
      else this.toggle(key);
    });
    new ResizeObserver(() => { this.resize(); this.viewChanged = true; }).observe(viewport);
  }

  // ------------------------------------------------------------ per frame

  updateComments() {
    const camera = this.camera;
    const right = new THREE.Vector3().setFromMatrixColumn(camera.matrixWorld, 0);
    this.comments.forEach((c) => {
      c.ring.quaternion.copy(camera.quaternion);
      const toCard = c.card.position.clone().sub(c.ring.position);
      const sideSign = toCard.dot(right) >= 0 ? -1 : 1;
      const cardSide = c.card.position.clone().addScaledVector(right, sideSign * c.card.scale.x / 2);
      const direction = cardSide.clone().sub(c.ring.position);
      if (direction.lengthSq() > 0) direction.normalize();
      const start = c.ring.position.clone().addScaledVector(direction, c.radius);
      const attr = c.line.geometry.getAttribute('position');
      attr.setXYZ(0, start.x, start.y, start.z);
      attr.setXYZ(1, cardSide.x, cardSide.y, cardSide.z);
      attr.needsUpdate = true;
    });
  }

  updateLabels() {
    const w = labelLayer.clientWidth;
    const h = labelLayer.clientHeight;
    const dpr = Math.min(window.devicePixelRatio || 1, 2);
    const distance = this.camera.position.distanceTo(this.controls.target);
    const zoom = THREE.MathUtils.clamp(Math.sqrt(4 / Math.max(0.05, distance)), 0.55, 2.2);
    const placed = [];
    const p = new THREE.Vector3();
    this.labels.forEach((label) => {
      const el = label.element;
      const owner = label.owner;
      p.copy(label.anchor).project(this.camera);
      const hidden = (owner && (!owner.visible || !owner.dimensionsVisible))
        || p.z < -1 || p.z > 1 || Math.abs(p.x) > 1 || Math.abs(p.y) > 1;
      if (hidden) { el.style.display = 'none'; return; }
      el.style.display = '';
      const sx = (p.x * 0.5 + 0.5) * w;
      const sy = (-p.y * 0.5 + 0.5) * h;
      if (label.image) {
        const height = 64 * Math.max(0.1, label.worldHeight / 0.48) * zoom / dpr;
        el.style.height = `${height}px`;
        const width = el.naturalHeight ? el.naturalWidth * height / el.naturalHeight : height;
        el.style.transform = `translate(${sx - width / 2}px, ${sy - height / 2}px)`;
        return;
      }
      const bw = el.offsetWidth;
      const bh = el.offsetHeight;
      let x = Math.min(Math.max(sx - bw / 2, 0), Math.max(0, w - bw));
      let y = Math.min(Math.max(sy - bh / 2, 0), Math.max(0, h - bh));
      const overlaps = (r) => x < r.x + r.w && x + bw > r.x && y < r.y + r.h && y + bh > r.y;
      for (let k = 0; k < 12 && placed.some(overlaps); ++k) y += bh + 6;
      if (y + bh > h) { el.style.display = 'none'; return; }
      placed.push({ x, y, w: bw, h: bh });
      el.style.transform = `translate(${x}px, ${y}px)`;
    });
  }

  frame() {
    if (this.lost) return;
    this.controls.update();
    this.updateClipping(false);
    this.camera.updateMatrixWorld();
    this.updateComments();
    if (this.lightTarget) this.renderLight();
    this.renderer.render(this.scene, this.camera);
    this.updateLabels();
  }

  async open() {
    await step('Preparing 3D objects…');
    nav.hidden = true;
    const title = typeof this.doc.title === 'string' && this.doc.title ? this.doc.title : '3D View';
    $('title').textContent = title;
    document.title = `${title} · TarvolentGuide`;
    this.scene = new THREE.Scene();
    this.createRenderer();
    this.createCamera();
    this.checkTextures();
    this.textures.onChange = () => {
      if (!this.textures.waiting) return;
      const t = this.textures;
      showMessage(`Loading textures · ${t.loaded} / ${t.requested}`, t.requested ? t.loaded * 100 / t.requested : 0);
    };
    this.parseGeometry();
    this.replaceProjectorBodies();
    this.prepareMaterials();
    this.addComments();
    this.computeBounds();
    this.buildOwners();
    this.buildProjections();
    this.addDimensions();
    this.createToggles();
    this.bindInput();
    this.resize();
    if (this.doc.camera) {
      const d = this.camera.position.distanceTo(this.controls.target);
      this.controls.minDistance = Math.min(this.controls.minDistance, 0.01 * d);
      this.controls.maxDistance = Math.max(this.controls.maxDistance, 10 * d);
      this.updateClipping(true);
    } else {
      this.fit(false);
    }
    this.applyVisibility();
    this.select(null);
    this.textures.waiting = true;
    await step('Loading textures…');
    await this.textures.whenLoaded();
    this.textures.waiting = false;
    await step('Preparing first frame…');
    this.renderer.setAnimationLoop(() => this.frame());
    messageBox.hidden = true;
    nav.hidden = false;
    setStatus(this.textures.failed ? 'Some textures could not be loaded.' : `WebGL · Read Only · ${this.labels.length} Dimensions`);
  }
}

async function main() {
  try {
    await step('Loading 3D scene…');
    const element = $('scene-data');
    let doc = JSON.parse(element ? element.textContent : '');
    if (doc && typeof doc === 'object' && 'sceneUrl' in doc) doc = await loadShare(doc);
    if (!doc || typeof doc !== 'object') throw new ViewerError('The scene data is not a JSON object.');
    const viewer = new Viewer(doc);
    await viewer.open();
  } catch (error) {
    fail(error);
  }
}

main();
