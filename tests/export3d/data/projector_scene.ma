//Maya ASCII projector scene exported by TarvolentGuide
//TarvolentGuide world units are meters. Maya scene units are centimeters.
requires maya "2024";
currentUnit -linear "cm" -angle "degree" -time "film";
string $tarvolentGuideSceneNodes[] = `file -import -returnNewNodes -type "OBJ" -ignoreVersion -mergeNamespacesOnClash false -namespace "TarvolentGuideScene" -options "mo=1" "hall_scene.obj"`;
string $tarvolentGuideSceneRoots[];
for ($tarvolentGuideNode in $tarvolentGuideSceneNodes) {
	if (`objectType -isType "transform" $tarvolentGuideNode`) {
		string $tarvolentGuideParents[] = `listRelatives -parent $tarvolentGuideNode`;
		int $tarvolentGuideParentImported = 0;
		for ($tarvolentGuideParent in $tarvolentGuideParents) {
			for ($tarvolentGuideCandidate in $tarvolentGuideSceneNodes) {
				if ($tarvolentGuideParent == $tarvolentGuideCandidate) {
					$tarvolentGuideParentImported = 1;
				}
			}
		}
		if (!$tarvolentGuideParentImported) {
			$tarvolentGuideSceneRoots[size($tarvolentGuideSceneRoots)] = $tarvolentGuideNode;
		}
	}
}
if (size($tarvolentGuideSceneRoots) > 0) {
	string $tarvolentGuideSceneGroup = `createNode transform -name "TarvolentGuide_Scene_cm"`;
	setAttr ($tarvolentGuideSceneGroup + ".translate") -type "double3" 0 0 0;
	setAttr ($tarvolentGuideSceneGroup + ".rotatePivot") -type "double3" 0 0 0;
	setAttr ($tarvolentGuideSceneGroup + ".scalePivot") -type "double3" 0 0 0;
	for ($tarvolentGuideRoot in $tarvolentGuideSceneRoots) {
		parent -absolute $tarvolentGuideRoot $tarvolentGuideSceneGroup;
	}
	setAttr ($tarvolentGuideSceneGroup + ".scale") -type "double3" 100.000000 100.000000 100.000000;
}
createNode transform -n "Projector_1_Camera";
	setAttr ".t" -type "double3" 0.000000 200.000000 500.000000;
	setAttr ".r" -type "double3" 0.000000 28.647889 0.000000;
createNode camera -n "Projector_1_CameraShape" -p "Projector_1_Camera";
	setAttr ".hfa" 1.000000;
	setAttr ".vfa" 0.562500;
	setAttr ".fl" 50.800000;
	setAttr ".hfo" 0.000000;
	setAttr ".vfo" -0.281250;
	setAttr ".ncp" 1.000000;
	setAttr ".fcp" 10000.000000;
	setAttr ".displayFilmGate" yes;
	setAttr ".displayResolution" yes;
curve -d 1 -n "Projector_1_Frustum_Lens_TopLeft" -p 0.000000 200.000000 500.000000 -p -559.056950 200.000000 -106.180954 -k 0 -k 1;
curve -d 1 -n "Projector_1_Frustum_Lens_TopRight" -p 0.000000 200.000000 500.000000 -p -208.023930 200.000000 -297.951126 -k 0 -k 1;
curve -d 1 -n "Projector_1_Frustum_Lens_BottomRight" -p 0.000000 200.000000 500.000000 -p -208.023930 -25.000000 -297.951126 -k 0 -k 1;
curve -d 1 -n "Projector_1_Frustum_Lens_BottomLeft" -p 0.000000 200.000000 500.000000 -p -559.056950 -25.000000 -106.180954 -k 0 -k 1;
curve -d 1 -n "Projector_1_Frustum_Top" -p -559.056950 200.000000 -106.180954 -p -208.023930 200.000000 -297.951126 -k 0 -k 1;
curve -d 1 -n "Projector_1_Frustum_Right" -p -208.023930 200.000000 -297.951126 -p -208.023930 -25.000000 -297.951126 -k 0 -k 1;
curve -d 1 -n "Projector_1_Frustum_Bottom" -p -208.023930 -25.000000 -297.951126 -p -559.056950 -25.000000 -106.180954 -k 0 -k 1;
curve -d 1 -n "Projector_1_Frustum_Left" -p -559.056950 -25.000000 -106.180954 -p -559.056950 200.000000 -106.180954 -k 0 -k 1;
