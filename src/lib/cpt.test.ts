import { describe, expect, it } from 'vitest';
import {
  buildCptAliases,
  CPT_ALIAS_INDEX,
  CPT_CODES_BY_PROCEDURE,
  cptNameForCode,
  exactCptCodesForName,
  matchCptCodesForName,
  normalizeCptText,
} from './cpt';

// The built-in procedure ids, in the order the reference lists them.
const KEYS = `tka tha uka revision_tka revision_tha patello hip_resurfacing dual_mobility tlif acdf laminectomy
microdiscectomy plif alif xlif pedicle_screws cervical_lami kyphoplasty sacroiliac_fusion rsa tsa hemi_shoulder bankart
latarjet rotator_cuff slap ac_recon subacromial tee ucl_recon tennis_elbow aclr pclr meniscus_rep meniscectomy oats amic
mpfl_recon tto hip_arthro knee_arthro multilig ankle_arthro femoral_imn tibia_imn ankle_orif hip_dhs tfna hemi_hip
distal_femur_orif tibial_plateau pilon calcaneus clavicle_orif prox_humerus distal_radius external_fix scapula_orif
sc_joint_orif prox_hum_imn prox_hum_hemi prox_hum_rsa hum_shaft_plate hum_shaft_imn distal_hum_orif distal_hum_tea
radial_head_orif olecranon_orif coronoid_orif monteggia both_bone_forearm galeazzi nightstick distal_rad_bridge
distal_ulna_orif scaphoid_trauma perilunate_disl hamate_orif metacarpal_orif metacarpal_imscrew bennett_fracture
phalangeal_orif mallet_fracture pubic_symph_plate si_screw pelvis_exfix iliac_wing_orif acetab_post_wall acetab_ant_col
acetab_both_col fem_neck_screws subtroch_imn distal_fem_retro distal_fem_medial patella_tbw patella_plate tib_plat_bicond
tib_plat_exfix tibia_shaft_plate pilon_staged distal_tib_plate post_mall_orif syndesmosis_repair talus_orif lisfranc_orif
jones_fracture metatarsal_orif bunionectomy total_ankle ankle_fusion subtalar_fusion achilles_repair achilles_recon
peroneal_repair cavus_foot flatfoot ankle_lat_lig toe_fusion morton plantar carpal_tunnel cubital_tunnel trigger_finger
dupuytren dip_pip_fusion scaphoid_orif wrist_fusion trapeziectomy fcr_recon tendon_repair extensor_repair finger_replant
ganglion tfcc_repair scfe lcpd ddh_open_red scoliosis_psr clubfoot supracondylar guided_growth limb_salvage endoprosthesis
curettage amputation`.split(/\s+/);

const codesOf = (key: string) => (CPT_CODES_BY_PROCEDURE[key] ?? []).map((e) => e.code);
const entries = Object.entries(CPT_CODES_BY_PROCEDURE).map(([key, list]) => ({ key, list: list ?? [] }));

describe('CPT reference catalogue', () => {
  it('holds the built-in procedures in order with their entry counts', () => {
    expect(KEYS).toHaveLength(145);
    expect(Object.keys(CPT_CODES_BY_PROCEDURE)).toEqual(KEYS);
    const perSize = [1, 2, 3, 4].map((n) => entries.filter((e) => e.list.length === n).length);
    expect(perSize).toEqual([26, 75, 40, 4]);
    const all = entries.flatMap((e) => e.list);
    expect(all).toHaveLength(312);
    expect(new Set(all.map((e) => e.code)).size).toBe(242);
    for (const { key, list } of entries) {
      expect(new Set(list.map((e) => e.code)).size, key).toBe(list.length);
      for (const e of list) {
        expect(e.code, key).toMatch(/^\d{5}$/);
        expect(e.name.trim(), key).not.toBe('');
      }
    }
  });

  it.each([
    ['tka', ['27447', '27486', '27487']],
    ['tha', ['27130', '27132', '27134']],
    ['uka', ['27446']],
    ['aclr', ['29888', '27407', '27427']],
    ['acdf', ['22551', '22552', '22845']],
    ['femoral_imn', ['27506', '27507']],
    ['carpal_tunnel', ['29848', '64721']],
    ['amputation', ['27590', '27880', '27882', '27884']],
  ])('lists the codes of %s in entry order', (key, codes) => {
    expect(codesOf(key)).toEqual(codes);
  });

  it('finds nothing for an id outside the list, inherited object members included', () => {
    for (const id of ['', 'knee', 'TKA', 'constructor', 'toString', '__proto__', 'hasOwnProperty']) {
      expect(CPT_CODES_BY_PROCEDURE[id], id).toBeUndefined();
    }
  });

  it('cannot be changed by a caller', () => {
    expect(() => {
      (CPT_CODES_BY_PROCEDURE.tka as { code: string; name: string }[]).push({ code: '00000', name: 'x' });
    }).toThrow();
    expect(Object.isFrozen(CPT_CODES_BY_PROCEDURE.tka?.[0])).toBe(true);
  });
});

describe('CPT alias index', () => {
  it('has one entry per key in order, 304 aliases, 31 keys known only by their id', () => {
    expect(CPT_ALIAS_INDEX.map((e) => e.key)).toEqual(KEYS);
    const sizes = CPT_ALIAS_INDEX.map((e) => e.aliases.size);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(304);
    expect(sizes.filter((n) => n === 1)).toHaveLength(31);
    expect(Math.min(...sizes)).toBeGreaterThanOrEqual(1);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(5);
    for (const { key, aliases } of CPT_ALIAS_INDEX) expect(aliases.has(key.replace(/_/g, ' ')), key).toBe(true);
  });

  it('reads the common names out of the descriptors', () => {
    const of = (key: string) => [...(CPT_ALIAS_INDEX.find((e) => e.key === key)?.aliases ?? [])];
    expect(of('tka')).toContain('total knee arthroplasty');
    expect(of('bunionectomy')).toEqual(['bunionectomy', 'chevron osteotomy', 'akin osteotomy', 'lapidus procedure']);
    expect(of('scapula_orif')).toEqual(['scapula orif']);
  });

  it.each([
    ['key words and a plain common name', 'distal_fem_retro', ['Nail (retrograde femoral nail)'], ['distal fem retro', 'retrograde femoral nail']],
    ['parts under four characters dropped', 'aclr', ['Graft (ACL)', 'Repair (PCL) and (a b)'], ['aclr']],
    ['a leading e.g. in any case, comma optional', 'x', ['A (e.g., Chevron cut)', 'B (E.G. Akin cut)', 'C (e.g.,   Scarf)'], ['x', 'chevron cut', 'akin cut', 'scarf']],
    ['e.g. only when leading', 'x', ['A (Weil e.g. osteotomy)'], ['x', 'weil e g osteotomy']],
    ['two parts of one descriptor, punctuation normalised', 'x', ['A (Broström-Gould), B (LRTI/FCR)'], ['x', 'brostr m gould', 'lrti fcr']],
    ['a part runs to the next closing bracket; an unclosed one is none', 'x', ['A (first (inner) tail', 'B (unclosed'], ['x', 'first inner']],
    ['duplicates and the key itself counted once', 'hip_scope', ['A (Hip Scope)', 'B (hip scope)'], ['hip scope']],
  ])('%s', (_, key, names, expected) => {
    expect([...buildCptAliases(key, names.map((name) => ({ code: '00000', name })))]).toEqual(expected);
  });
});

describe('normalizeCptText', () => {
  it.each([
    ['Total Knee Arthroplasty', 'total knee arthroplasty'],
    ['  ACL-reconstruction,\tleft   knee\n', 'acl reconstruction left knee'],
    ['5th Metatarsal — Jones (fx)', '5th metatarsal jones fx'],
    ['DIP/PIP', 'dip pip'],
    ['Broström', 'brostr m'],
    ['—!?', ''],
    ['', ''],
  ])('%j -> %j', (text, expected) => {
    expect(normalizeCptText(text)).toBe(expected);
  });
});

describe('cptNameForCode', () => {
  it('gives the first descriptor met in catalogue order, or null', () => {
    expect(cptNameForCode('27447')).toBe(CPT_CODES_BY_PROCEDURE.tka?.[0]?.name);
    // 27134 is listed under tha before revision_tha, each with its own wording.
    const tha = CPT_CODES_BY_PROCEDURE.tha?.find((e) => e.code === '27134')?.name;
    const revision = CPT_CODES_BY_PROCEDURE.revision_tha?.find((e) => e.code === '27134')?.name;
    expect(tha).not.toBe(revision);
    expect(cptNameForCode('27134')).toBe(tha);
    for (const code of ['99999', '', ' 27447', '2744']) expect(cptNameForCode(code), code).toBeNull();
  });
});

describe('matchCptCodesForName', () => {
  const tka = ['27447', '27486', '27487'];
  it.each([
    ['the key alias exactly', 'tka', tka],
    ['a common name exactly', 'mosaicplasty', codesOf('oats')],
    ['letter case and punctuation ignored', ' TKA. ', tka],
    ['a one-word name that is no alias', 'knee', []],
    ['a one-word name inside a longer alias', 'arthroplasty', []],
    ['a one-word name that only starts an alias', 'dupuy', []],
    ['a one-word alias among other typed words', 'Meniscectomy with chondroplasty', []],
    ['all words of a two-word alias among others, any order', 'Left knee: reconstruction of the ACL, hamstring autograft', codesOf('aclr')],
    ['two typed words inside a longer alias', 'cuff repair', codesOf('rotator_cuff')],
    ['a typed word missing from the alias', 'cuff repair revision', []],
    ['partial words do not count', 'carp tunnel', []],
    ['both rules across keys, shared codes once', '  Total-Knee   ARTHROPLASTY!! ', [...tka, '27488']],
    ['empty', '', []],
    ['only punctuation', ' — / ! ', []],
  ])('%s: %j', (_, name, codes) => {
    expect(matchCptCodesForName(name).map((e) => e.code)).toEqual(codes);
  });

  it('keeps the entry of the first key listing a shared code', () => {
    // "total shoulder arthroplasty" is tsa's own name and lies inside rsa's; rsa comes first.
    const matched = matchCptCodesForName('Total shoulder arthroplasty');
    expect(matched).toEqual([CPT_CODES_BY_PROCEDURE.rsa?.[0]]);
    expect(matched[0]?.name).not.toBe(CPT_CODES_BY_PROCEDURE.tsa?.[0]?.name);
    expect(matchCptCodesForName('total knee arthroplasty').find((e) => e.code === '27487')).toEqual(CPT_CODES_BY_PROCEDURE.tka?.[2]);
  });

  it('hands out entries the caller may change without touching the catalogue', () => {
    const [first] = matchCptCodesForName('tka');
    if (first) first.name = 'edited';
    expect(CPT_CODES_BY_PROCEDURE.tka?.[0]?.name).not.toBe('edited');
  });
});

describe('exactCptCodesForName', () => {
  it.each([
    ['a primary operation by its common name: no revision or removal code', 'Total Knee Arthroplasty', ['27447']],
    ['a procedure id exactly: all its codes', ' TKA ', ['27447', '27486', '27487']],
    ['one of two common names of a procedure', 'open carpal tunnel release', ['64721']],
    ['a revision by its common name', 'Revision total knee arthroplasty', ['27487']],
    ['words shared with common names, none exactly', 'Carpal tunnel release', []],
    ['empty', '  ', []],
  ])('%s: %j', (_, name, codes) => {
    const exact = exactCptCodesForName(name);
    expect([...exact].sort()).toEqual([...codes].sort());
    const matched = matchCptCodesForName(name).map((e) => e.code);
    for (const code of exact) expect(matched).toContain(code);
  });
});
