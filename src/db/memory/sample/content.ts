/** Browser-mode sample texts: shared content of three procedures and four surgeons' preferences. */
import type { Pearl, PostopPlan } from '../../types';

export interface SampleShared {
  overview: string;
  indications: string;
  anatomy: string;
  general_notes: string;
}

export interface SampleOverride {
  setup: string;
  draping: string;
  postop: PostopPlan;
  pearls: Pearl[];
}

export const SAMPLE_SHARED: Readonly<Record<string, SampleShared>> = {
  tka: {
    overview:
      'Resurfacing of the distal femur, proximal tibia and, selectively, the patella for end-stage tricompartmental knee arthritis. ' +
      'Goals are a neutral mechanical axis, balanced flexion and extension gaps and central patellar tracking.',
    indications:
      'Symptomatic tricompartmental osteoarthritis or inflammatory arthritis after failed non-operative care (activity change, weight loss, ' +
      'NSAIDs, injections, physiotherapy), with radiographic joint-space loss and pain limiting daily activities.',
    anatomy:
      'Medial parapatellar arthrotomy between vastus medialis and the quadriceps tendon. Protect the MCL deep fibres during tibial exposure, ' +
      'the popliteal artery behind the posterior capsule during the tibial cut, and the patellar tendon insertion during eversion.',
    general_notes: 'Tranexamic acid unless contraindicated. Confirm implant sizes and the backup system before incision.',
  },
  tha: {
    overview:
      'Replacement of the femoral head and acetabulum with a press-fit acetabular shell and femoral stem for end-stage hip arthritis, ' +
      'restoring offset, leg length and a stable range of motion.',
    indications:
      'Hip osteoarthritis, avascular necrosis or inflammatory arthritis with pain and loss of function despite non-operative care; ' +
      'selected displaced femoral neck fractures in active patients.',
    anatomy:
      'Posterior approach: split gluteus maximus, release the short external rotators and posterior capsule, keep the sciatic nerve protected ' +
      'posteriorly under the retractor, and repair capsule and rotators at closure.',
    general_notes: 'Templating on a calibrated AP pelvis. Check leg length and stability (flexion, internal rotation, extension) with trials.',
  },
  aclr: {
    overview:
      'Arthroscopic anatomic reconstruction of the anterior cruciate ligament with a bone–patellar tendon–bone or hamstring autograft, ' +
      'restoring anterior and rotational stability of the knee.',
    indications:
      'ACL rupture with functional instability, in patients returning to pivoting sports or with a repairable meniscal tear; ' +
      'recurrent giving way after rehabilitation.',
    anatomy:
      'Femoral footprint on the lateral wall of the notch behind the lateral intercondylar ridge; tibial footprint anterior to the ' +
      'PCL, in line with the posterior edge of the anterior horn of the lateral meniscus. Saphenous nerve branches at hamstring harvest.',
    general_notes: 'Examine under anaesthesia before harvest. Document meniscal and chondral findings with pictures.',
  },
};

export const SAMPLE_OVERRIDES: Readonly<Record<string, SampleOverride>> = {
  tka__dr_kestrin: {
    setup: 'Supine, thigh tourniquet at 250 mmHg, lateral post and foot bump to hold 90° of flexion. Warming blanket over the chest.',
    draping: 'Extremity drape, impervious stockinette to the thigh, Ioban over the knee, tourniquet sealed off with a U-drape.',
    postop: {
      weightbearing: 'WBAT with a walker from day 0',
      brace: 'None',
      PT: 'Same-day mobilisation; ROM goal 0–90° by two weeks',
      DVT: 'Aspirin 81 mg twice daily for four weeks',
      followup: '2 weeks wound check, 6 weeks and 1 year with radiographs',
    },
    pearls: [
      { type: 'pearl', text: 'Resect the tibia perpendicular to the mechanical axis; check with the drop rod before committing.' },
      { type: 'pearl', text: 'Balance the extension gap first, then set femoral rotation to an equal flexion gap.' },
      { type: 'pitfall', text: 'Notching the anterior femoral cortex raises the risk of periprosthetic fracture.' },
    ],
  },
  tka__dr_faddon: {
    setup: 'Supine without tourniquet, leg holder to allow full flexion, contralateral leg padded. Navigation array on the far side.',
    draping: 'Split sheet and extremity drape, double gloves, adhesive incise drape.',
    postop: {
      weightbearing: 'WBAT',
      brace: 'Knee immobiliser at night for one week',
      PT: 'Outpatient physiotherapy three times a week for six weeks',
      DVT: 'Enoxaparin 40 mg daily for ten days',
      followup: '2 and 6 weeks, 3 months',
    },
    pearls: [{ type: 'pitfall', text: 'Beware of patella baja after previous tibial osteotomy; plan a lateral retinacular release.' }],
  },
  aclr__dr_kestrin: {
    setup: 'Supine, lateral post at the proximal thigh, foot rest at 90°, non-sterile tourniquet not inflated unless bleeding obscures the view.',
    draping: 'Extremity drape with a fluid-collection pouch; arthroscopy tower on the contralateral side.',
    postop: {
      weightbearing: 'WBAT in a hinged brace locked in extension',
      brace: 'Hinged brace for four weeks, unlocked for ROM from week one',
      PT: 'Accelerated ACL protocol, quadriceps activation from day 1',
      DVT: 'Aspirin 81 mg twice daily for two weeks',
      followup: '10 days, 6 weeks, 3, 6 and 9 months',
    },
    pearls: [
      { type: 'pearl', text: 'Drill the femoral tunnel through the anteromedial portal in hyperflexion for an anatomic position.' },
      { type: 'pitfall', text: 'A vertical graft in the roof of the notch restores AP but not rotational stability.' },
    ],
  },
  tha__dr_kestrin: {
    setup: 'Lateral decubitus, pubic and sacral posts, axillary roll, arms on a double arm board. Check pelvis is square before draping.',
    draping: 'Hip drape with an impervious U-drape, leg in a sterile stockinette to the knee.',
    postop: {
      weightbearing: 'WBAT',
      brace: 'None; posterior hip precautions for six weeks',
      PT: 'Walking on the day of surgery, stairs before discharge',
      DVT: 'Aspirin 81 mg twice daily for four weeks',
      followup: '2 weeks, 6 weeks with AP pelvis, 1 year',
    },
    pearls: [
      { type: 'pearl', text: 'Use the transverse acetabular ligament to guide cup anteversion.' },
      { type: 'pitfall', text: 'Over-lengthening the leg stretches the sciatic nerve; compare with the pre-operative template.' },
    ],
  },
};
